#include "search/feed/ListedEntries.h"

#include "search/feed/NameOrder.h"
#include "search/known/Recall.h"

#include <algorithm>
#include <iterator>

namespace search {

namespace {

// Names read before the others see them: few enough that the first ones go
// out at once, enough that the lock is taken rarely.
constexpr std::size_t kBatch = 256;

} // namespace

ListedEntries::ListedEntries(std::function<void()> ordered) : ordered_(std::move(ordered))
{
}

bool ListedEntries::start(const platform::NativeString& folderPrefix)
{
    const std::lock_guard guard(lock_);
    prefix_ = folderPrefix;
    records_.clear();
    const bool any = listing_.start(folderPrefix);
    folderFd_ = listing_.folderDescriptor();
    onShare_ = listing_.onShare();
    if (any)
        records_.push_back({listing_.name(), listing_.knownRegular(), Memo::kNoRecord, false});
    else
        isOrdered_ = ended_ = true;
    return any;
}

void ListedEntries::recall(std::shared_ptr<Recall> recall)
{
    const std::lock_guard guard(lock_);
    recall_ = std::move(recall);
    if (!recall_)
        return;
    if (recall_->fromMemory()) {
        // Numbered by place, and the numbers below the listing's length.
        remembered_ = true;
        readAhead_ = 0;
        entries_ = recall_->remembered();
        isOrdered_ = true;
    } else {
        recalled(records_.front());
    }
}

// Under the lock: how to take the entry just read, and the record of it
// made, as far as the memory holds them.
void ListedEntries::recalled(Record& record)
{
    const Recall::Listed listed = recall_->listed(record.name, record.knownRegular);
    record.recalled = listed.record;
    record.knownMiss = listed.knownMiss;
}

// Under the lock: how to take the entries handed out from `from` on, whose
// records these are, asked of the recall at once.
void ListedEntries::recallMemos(std::vector<Entry>& into, std::size_t from, const std::vector<std::uint32_t>& records)
{
    if (!recall_ || records.empty())
        return;
    std::vector<Memo> memos(records.size());
    recall_->memos(records.data(), records.size(), memos.data());
    for (std::size_t i = 0; i < memos.size(); ++i)
        into[from + i].memo = std::move(memos[i]);
}

// Under the lock: the remembered listing, in its name order, every entry
// known as no hit left out, each numbered by its place; nothing is read of
// the folder.
void ListedEntries::takeRemembered(std::uint64_t limit, std::size_t most, std::vector<Entry>& into)
{
    const auto entry = [&](std::basic_string_view<platform::NativeChar> name, bool knownRegular, Memo&& memo) {
        into.push_back({inOrder_++, platform::NativeString(name), knownRegular, std::nullopt, std::move(memo)});
    };
    if (!recall_->nextRemembered(recalled_, std::min<std::uint64_t>(most, limit - std::min(limit, inOrder_)), entry)) {
        total_ = inOrder_;
        ended_ = true;
    }
}

std::size_t ListedEntries::take(std::uint64_t limit, std::size_t most, std::vector<Entry>& into, bool mayWait)
{
    std::unique_lock guard(lock_, std::defer_lock);
    if (mayWait)
        guard.lock();
    else if (!guard.try_lock())
        return 0;
    const std::size_t before = into.size();
    while (!ended_) {
        if (remembered_) {
            takeRemembered(limit, most, into);
            break;
        }
        if (isOrdered_) {
            takeOrdered(limit, most, into);
            break;
        }
        if (!reading_) {
            if (!mayWait)
                break;
            readAndSort(guard);
            continue;
        }
        if (handedOut_ < records_.size()) {
            takeRead(most, into);
            break;
        }
        if (!mayWait)
            break;
        changed_.wait(guard);
    }
    return into.size() - before;
}

// Reads the rest of the folder, handing each batch to the other takes, and
// sorts it; the lock is held only to hand over.
void ListedEntries::readAndSort(std::unique_lock<std::mutex>& guard)
{
    reading_ = true;
    NameSort sort;
    sort.add(records_.front().name);
    std::vector<Record> batch;
    std::optional<platform::EInOutError> error;
    for (bool more = true; more;) {
        if (guard.owns_lock())
            guard.unlock();
        try {
            for (std::size_t read = 0; read < kBatch && (more = listing_.next()); ++read) {
                batch.push_back({listing_.name(), listing_.knownRegular(), Memo::kNoRecord, false});
                sort.add(batch.back().name);
            }
        } catch (const platform::EInOutError& failed) {
            error = failed;
            more = false;
        }
        // Where others take just now, this batch goes with the next one.
        if (more && !guard.try_lock())
            continue;
        if (!guard.owns_lock())
            guard.lock();
        for (Record& record : batch) {
            if (recall_)
                recalled(record);
            records_.push_back(std::move(record));
        }
        batch.clear();
        changed_.notify_all();
        // What earlier runs found reads on: the listing is to be remembered.
        if (closed_ && !recall_)
            return;
    }
    listingError_ = error;

    // No record changes any more: read without the lock, as the takes do.
    guard.unlock();
    std::vector<std::uint32_t> order =
        sort.order([this](std::uint32_t index) -> const platform::NativeString& { return records_[index].name; });
    if (recall_ && !error)
        recall_->listingEnded(order);
    // The entries known as no hit have no place.
    if (recall_)
        std::erase_if(order, [this](std::uint32_t index) { return records_[index].knownMiss; });
    if (error)
        order.push_back(static_cast<std::uint32_t>(sort.size()));
    guard.lock();
    order_ = std::move(order);
    readAhead_ = handedOut_;
    numbers_.resize(order_.size());
    auto inOrder = static_cast<std::uint32_t>(readAhead_);
    for (std::size_t place = 0; place < order_.size(); ++place)
        numbers_[place] = order_[place] < readAhead_ ? order_[place] : inOrder++;
    total_ = order_.size();
    entries_ = inOrder;
    isOrdered_ = true;
    changed_.notify_all();
    if (ordered_) {
        guard.unlock();
        ordered_();
        guard.lock();
    }
}

void ListedEntries::takeRead(std::size_t most, std::vector<Entry>& into)
{
    const std::size_t from = into.size();
    std::vector<std::uint32_t> recalled;
    for (std::size_t taken = 0; taken < most && handedOut_ < records_.size(); ++handedOut_) {
        const Record& record = records_[handedOut_];
        if (record.knownMiss)
            continue;
        into.push_back({handedOut_, record.name, record.knownRegular, std::nullopt, {}});
        if (recall_)
            recalled.push_back(record.recalled);
        ++taken;
    }
    recallMemos(into, from, recalled);
}

void ListedEntries::takeOrdered(std::uint64_t limit, std::size_t most, std::vector<Entry>& into)
{
    const std::size_t from = into.size();
    std::vector<std::uint32_t> recalled;
    for (std::size_t taken = 0; taken < most && place_ < total_ && inOrder_ < limit; ++place_) {
        const std::uint32_t read = order_[place_];
        // Handed out as it was read.
        if (read < readAhead_)
            continue;
        ++inOrder_;
        if (read == records_.size()) {
            into.push_back({numbers_[place_], {}, false, listingError_, {}});
            if (recall_)
                recalled.push_back(Memo::kNoRecord);
        } else {
            const Record& record = records_[read];
            into.push_back({numbers_[place_], record.name, record.knownRegular, std::nullopt, {}});
            if (recall_)
                recalled.push_back(record.recalled);
        }
        ++taken;
    }
    recallMemos(into, from, recalled);
    if (place_ == total_)
        ended_ = true;
}

std::optional<std::uint64_t> ListedEntries::count() const
{
    const std::lock_guard guard(lock_);
    if (!ended_)
        return std::nullopt;
    return isOrdered_ ? total_ : handedOut_;
}

std::optional<std::uint64_t> ListedEntries::indexAt(std::uint64_t place) const
{
    if (remembered_)
        return place;
    if (!isOrdered_ || place >= numbers_.size())
        return std::nullopt;
    return numbers_[place];
}

void ListedEntries::close()
{
    const std::lock_guard guard(lock_);
    ended_ = true;
    closed_ = true;
    changed_.notify_all();
}

} // namespace search
