#include "search/known/FolderMemory.h"

#include "platform/DirectorySearch.h"
#include "search/known/Narrowing.h"
#include "search/known/Recall.h"
#include "search/known/detail/Folder.h"

#include <algorithm>
#include <utility>

namespace search {

namespace {

bool sameText(const SearchText& a, const SearchText& b)
{
    return a.chars == b.chars && a.systemBytes == b.systemBytes;
}

bool sameFolder(const platform::FileStamp& a, const platform::FileStamp& b)
{
    return a.device == b.device && a.inode == b.inode;
}

// A folder's state with the records of its last listing alone: those of
// entries gone since are dropped.
std::shared_ptr<FolderState> compacted(FolderState& old)
{
    auto folder = std::make_shared<FolderState>();
    folder->identity = old.identity;
    folder->share = old.share;
    folder->watched = old.watched;
    folder->watch = std::move(old.watch);
    folder->texts = old.texts;
    folder->uses = old.uses;
    const std::lock_guard guard(old.lock);
    folder->records.reserve(old.order->size());
    FolderState::Order order;
    std::vector<std::uint32_t> now(old.records.size(), FolderState::kNone);
    for (const std::uint32_t id : *old.order) {
        const Record& was = old.records[id];
        const std::uint32_t made = folder->findOrAdd(old.nameOf(was), FolderMemory::kMostEntries);
        Record& record = folder->records[made];
        const std::uint32_t nameAt = record.nameAt;
        record = was;
        record.nameAt = nameAt;
        order.push_back(made);
        now[id] = made;
    }
    for (std::uint32_t slot = 0; slot < FolderMemory::kTexts; ++slot) {
        for (auto& [id, piece] : old.pieces[slot]) {
            if (now[id] != FolderState::kNone)
                folder->keepPiece(slot, now[id], std::move(piece));
        }
    }
    folder->order = std::make_shared<const FolderState::Order>(std::move(order));
    folder->listed = true;
    folder->orderHolds = old.orderHolds;
    folder->renames = old.renames;
    folder->linked = std::move(old.linked);
    return folder;
}

} // namespace

std::int64_t& FolderMemory::coarseWindow()
{
    static std::int64_t window = 2'000'000'000;
    return window;
}

FolderMemory::FolderMemory() = default;

FolderMemory::~FolderMemory() = default;

std::shared_ptr<Recall> FolderMemory::begin(const platform::NativeString& folderPrefix, int folderDescriptor,
                                            bool onShare, const SearchText& text)
{
    // What older runs took comes first: what the watch told since may
    // undo it.
    if (last_)
        std::exchange(last_, nullptr)->finish();
    platform::FileStamp identity;
    if (!platform::folderStamp(folderPrefix, folderDescriptor, identity)) {
        folder_.reset();
        return nullptr;
    }
    if (folder_ && !sameFolder(folder_->identity, identity))
        folder_.reset();
    if (folder_)
        heed(*folder_);
    bool listAgain = false;
    if (!folder_) {
        auto folder = std::make_shared<FolderState>();
        folder->identity = identity;
        folder->share = onShare;
        folder->reserveFor(identity.size);
        auto watch = std::make_unique<platform::FolderWatch>();
        if (!onShare && watch->start(folderPrefix, folderDescriptor)) {
            folder->watch = std::move(watch);
            folder->watched = true;
            listAgain = true;
        }
#ifdef _WIN32
        // An entry there is compared by its stamp only where a watch cannot
        // vouch for it, which takes an open: no cheaper than reading it.
        if (!folder->watched)
            return nullptr;
#endif
        folder_ = std::move(folder);
    }
    // Under the lock: an older run given up may still be ending its
    // listing. Compacting keeps whether that listing holds.
    bool compact = false;
    bool orderHolds = false;
    {
        const std::lock_guard guard(folder_->lock);
        compact = folder_->listed && folder_->records.size() > 2 * folder_->order->size() + 1024;
        orderHolds = folder_->orderHolds;
    }
    // Entries gone since the last whole listing.
    if (compact)
        folder_ = compacted(*folder_);
    // The texts whose results tell this one's: its own where it was there
    // before, and those it narrows.
    std::uint32_t narrowed = 0;
    bool known = false;
    for (std::uint32_t k = 0; k < kTexts; ++k) {
        if (const std::optional<SearchText>& earlier = folder_->texts[k].text; earlier && narrows(*earlier, text))
            narrowed |= 1U << k;
        known = known || (folder_->texts[k].text && sameText(*folder_->texts[k].text, text));
    }
    const std::uint32_t slot = slotFor(*folder_, text);
    // A slot given to this text holds nothing of it yet.
    if (!known)
        narrowed &= ~(1U << slot);
    // Taken from memory where that spares reading: a listing that knows
    // nothing of the text costs more to go through than to read afresh.
    const bool fromMemory = folder_->watched && orderHolds && !listAgain && narrowed != 0;
    last_ = std::make_shared<Recall>(folder_, slot, narrowed, foundNowhere(text), fromMemory, listAgain);
    return last_;
}

bool FolderMemory::stillFolder(const platform::NativeString& folderPrefix, int folderDescriptor)
{
    platform::FileStamp identity;
    if (folder_ && platform::folderStamp(folderPrefix, folderDescriptor, identity)
        && sameFolder(folder_->identity, identity))
        return true;
    folder_.reset();
    return false;
}

void FolderMemory::forget()
{
    if (last_)
        std::exchange(last_, nullptr)->finish();
    folder_.reset();
}

// What the watch told since the last run began, and the files met with
// more than one link: what changed is no longer known.
void FolderMemory::heed(FolderState& folder)
{
    platform::FolderWatch::News news;
    if (folder.watch) {
        news = folder.watch->take();
        if (news.lost) {
            folder_.reset();
            return;
        }
    }
    const std::lock_guard guard(folder.lock);
    if (news.anything) {
        folder.forgetAll();
        folder.orderHolds = false;
        ++folder.renames;
    }
    for (const platform::FolderWatch::Change& change : news.entries) {
        if (!platform::DirectorySearch::listsName(change.name))
            continue;
        if (const std::uint32_t id = folder.find(change.name); id != FolderState::kNone)
            folder.forget(id);
        if (change.renamed) {
            folder.orderHolds = false;
            ++folder.renames;
        }
    }
    // A file read through one name with more than one link may be another
    // record's file too: changed through that one, the watch named this one.
    if (!folder.linked.empty()) {
        std::sort(folder.linked.begin(), folder.linked.end());
        for (std::uint32_t id = 0; id < folder.records.size(); ++id) {
            Record& record = folder.records[id];
            if (record.watched && std::binary_search(folder.linked.begin(), folder.linked.end(), record.stamp.inode)) {
                record.watched = false;
                folder.forget(id);
            }
        }
        folder.linked.clear();
    }
}

// The text's place among the folder's texts: its own where it has one,
// else a free one or the least recently used, whose results go.
std::uint32_t FolderMemory::slotFor(FolderState& folder, const SearchText& text)
{
    std::uint32_t slot = 0;
    for (std::uint32_t k = 0; k < kTexts; ++k) {
        FolderState::Text& held = folder.texts[k];
        if (held.text && sameText(*held.text, text)) {
            held.used = ++folder.uses;
            return k;
        }
        if (held.used < folder.texts[slot].used)
            slot = k;
    }
    if (folder.texts[slot].text) {
        const std::uint32_t keep = ~(1U << slot);
        const std::lock_guard guard(folder.lock);
        for (Record& record : folder.records) {
            record.known &= keep;
            record.hit &= keep;
        }
        folder.dropPieces(slot);
    }
    folder.texts[slot] = {text, ++folder.uses};
    return slot;
}

} // namespace search
