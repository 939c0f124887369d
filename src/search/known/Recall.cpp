#include "search/known/Recall.h"

#include "search/known/FolderMemory.h"
#include "search/known/detail/Folder.h"

namespace search {

namespace {

// Whether a file's stamp may miss a change made right after it was taken:
// either time within its file system's granularity of that moment, or
// later. Times without nanoseconds come from a coarse file system.
bool racy(const platform::FileStamp& stamp, std::int64_t takenAt, bool share)
{
    const auto within = [&](std::int64_t time) {
        const bool coarse = share || time % 1'000'000'000 == 0;
        return time > takenAt - (coarse ? FolderMemory::coarseWindow() : FolderMemory::kFineWindow);
    };
    return within(stamp.modified) || within(stamp.changed);
}

// What the record's results tell of a text that the texts in narrowed
// tell: which of them are known, and whether they make it no hit (one of
// them not found, or, for a text found nowhere, any known).
struct Told {
    std::uint32_t known;
    bool miss;
};

Told told(const Record& record, std::uint32_t narrowed, bool foundNowhere)
{
    const std::uint32_t known = record.known & narrowed;
    return {known, (known & ~record.hit) != 0 || (foundNowhere && known != 0)};
}

} // namespace

Recall::Recall(std::shared_ptr<FolderState> folder, std::uint32_t slot, std::uint32_t narrowed, bool foundNowhere,
               bool fromMemory, bool listAgain)
    : folder_(std::move(folder))
    , slot_(slot)
    , bit_(1U << slot)
    , narrowed_(narrowed | 1U << slot)
    , foundNowhere_(foundNowhere)
    , narrows_(narrowed != 0)
    , fromMemory_(fromMemory)
    , listAgain_(listAgain)
{
    const std::lock_guard guard(folder_->lock);
    renames_ = folder_->renames;
    if (fromMemory_)
        remembered_ = folder_->order;
}

// Under the folder's lock. The run's text is known as no hit where a text
// it narrows was not found; as a hit where it was found itself. A result
// the watch vouches for is taken as it is (a miss not handed out at all),
// any other where the stamp holds.
bool Recall::knownMiss(std::uint32_t id)
{
    Record& record = folder_->records[id];
    if (!told(record, narrowed_, foundNowhere_).miss || !record.watched)
        return false;
    record.known |= bit_;
    record.hit &= ~bit_;
    return true;
}

std::optional<Memo> Recall::decide(std::uint32_t id)
{
    if (knownMiss(id))
        return std::nullopt;
    const Record& record = folder_->records[id];
    const auto [known, miss] = told(record, narrowed_, foundNowhere_);
    std::optional<Memo> memo(std::in_place);
    memo->record = id;
    // Read again, a file the watch vouches for needs no new stamp: any
    // change since the one it has would have been told.
    memo->stamped = !(record.watched && record.stamped);
    if (known == 0 || (!miss && (record.known & bit_) == 0))
        return memo;
    memo->hit = !miss;
    // A hit is shown with its piece: known without it, it is read again.
    if (memo->hit) {
        const auto piece = folder_->pieces[slot_].find(id);
        if (piece == folder_->pieces[slot_].end())
            return memo;
        memo->piece = piece->second;
    }
    if (record.watched) {
        memo->take = Memo::Take::Known;
        return memo;
    }
#ifndef _WIN32
    if (record.stamped && !record.racy) {
        memo->take = Memo::Take::Check;
        memo->stamp = record.stamp;
    }
#endif
    return memo;
}

Recall::Listed Recall::listed(const platform::NativeString& name, bool knownRegular)
{
    const std::lock_guard guard(folder_->lock);
    const std::uint32_t id = folder_->findOrAdd(name, FolderMemory::kMostEntries);
    if (id == FolderState::kNone) {
        whole_ = false;
        return {};
    }
    order_.push_back(id);
    Record& record = folder_->records[id];
    if (record.knownRegular != knownRegular) {
        // Another kind of entry under the same name: a link now, say.
        record.knownRegular = knownRegular;
        folder_->forget(id);
        record.watched = false;
    }
    return {id, knownMiss(id)};
}

void Recall::memos(const std::uint32_t* records, std::size_t count, Memo* into)
{
    const std::lock_guard guard(folder_->lock);
    for (std::size_t i = 0; i < count; ++i) {
        if (records[i] == Memo::kNoRecord)
            into[i] = Memo{};
        else if (std::optional<Memo> memo = decide(records[i]))
            into[i] = std::move(*memo);
    }
}

void Recall::listingEnded(const std::vector<std::uint32_t>& nameOrder)
{
    if (!whole_)
        return;
    FolderState::Order order;
    order.reserve(nameOrder.size());
    for (const std::uint32_t read : nameOrder)
        order.push_back(order_[read]);
    const std::lock_guard guard(folder_->lock);
    if (folder_->renames != renames_)
        return;
    folder_->order = std::make_shared<const FolderState::Order>(std::move(order));
    folder_->listed = true;
    folder_->orderHolds = folder_->watched;
}

std::mutex& Recall::lock() const
{
    return folder_->lock;
}

// Under the folder's lock, at the first take: which of the remembered
// listing's entries the run needs, found going through the records in the
// order they lie in, not in the listing's (a record a cache line, looked
// at in name order, missed the cache at every one).
const std::vector<bool>& Recall::needed()
{
    if (needed_.empty() && !remembered_->empty()) {
        needed_.assign(folder_->records.size(), false);
        for (const std::uint32_t id : *remembered_)
            needed_[id] = true;
        for (std::uint32_t id = 0; id < needed_.size(); ++id) {
            if (needed_[id] && knownMiss(id))
                needed_[id] = false;
        }
    }
    return needed_;
}

std::basic_string_view<platform::NativeChar> Recall::nameOf(std::uint32_t id) const
{
    return folder_->nameOf(folder_->records[id]);
}

bool Recall::knownRegularOf(std::uint32_t id) const
{
    return folder_->records[id].knownRegular;
}

void Recall::taken(std::uint32_t record, const Learned& learned, bool hit, const std::string& piece, bool failed)
{
    if (record == Memo::kNoRecord || finished_)
        return;
    taken_.push_back({record, hit, failed, learned, hit && !learned.fromMemory ? piece : std::string()});
    if (taken_.size() == kBatch)
        write();
}

void Recall::finish()
{
    write();
    finished_ = true;
}

void Recall::write()
{
    if (taken_.empty())
        return;
    const std::lock_guard guard(folder_->lock);
    for (Taken& taken : taken_)
        write(taken);
    taken_.clear();
}

// Under the folder's lock.
void Recall::write(Taken& taken)
{
    Record& record = folder_->records[taken.record];
    const Learned& learned = taken.learned;
    const bool vouched = learned.fromMemory || (!learned.stamp && record.watched && record.stamped);
    if (taken.failed || (!vouched && !learned.stamp)) {
        // Read again next time: what failed may fail again, and where
        // the stamp is not known, nothing can hold.
        folder_->forget(taken.record);
        record.stamped = false;
        record.watched = false;
        return;
    }
    if (!vouched) {
        const platform::FileStamp& stamp = *learned.stamp;
        const bool same = record.stamped && record.stamp == stamp && (record.watched || !record.racy);
        if (!same)
            folder_->forget(taken.record);
        record.stamp = stamp;
        record.stamped = true;
        record.racy = racy(stamp, learned.stampedAt, folder_->share);
        record.watched = folder_->watched && record.knownRegular && stamp.links == 1;
        if (stamp.links > 1)
            folder_->linked.push_back(stamp.inode);
    }
    record.known |= bit_;
    if (taken.hit)
        record.hit |= bit_;
    else
        record.hit &= ~bit_;
    if (!learned.fromMemory) {
        folder_->dropPiece(slot_, taken.record);
        if (taken.hit)
            folder_->keepPiece(slot_, taken.record, std::move(taken.piece));
    }
}

} // namespace search
