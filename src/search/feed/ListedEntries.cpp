#include "search/feed/ListedEntries.h"

#include "search/feed/NameOrder.h"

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
    const bool any = listing_.start(folderPrefix);
    folderFd_ = listing_.folderDescriptor();
    onShare_ = listing_.onShare();
    if (any)
        records_.push_back({listing_.name(), listing_.knownRegular()});
    else
        isOrdered_ = ended_ = true;
    return any;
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
                batch.push_back({listing_.name(), listing_.knownRegular()});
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
        std::move(batch.begin(), batch.end(), std::back_inserter(records_));
        batch.clear();
        changed_.notify_all();
        if (closed_)
            return;
    }
    listingError_ = error;

    // No record changes any more: read without the lock, as the takes do.
    guard.unlock();
    std::vector<std::uint32_t> order =
        sort.order([this](std::uint32_t index) -> const platform::NativeString& { return records_[index].name; });
    if (error)
        order.push_back(static_cast<std::uint32_t>(sort.size()));
    guard.lock();
    order_ = std::move(order);
    readAhead_ = handedOut_;
    numbers_.resize(order_.size());
    auto inOrder = static_cast<std::uint32_t>(readAhead_);
    for (std::size_t place = 0; place < order_.size(); ++place)
        numbers_[place] = order_[place] < readAhead_ ? order_[place] : inOrder++;
    total_ = entries_ = order_.size();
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
    for (std::size_t taken = 0; taken < most && handedOut_ < records_.size(); ++taken, ++handedOut_) {
        const Record& record = records_[handedOut_];
        into.push_back({handedOut_, record.name, record.knownRegular, std::nullopt});
    }
}

void ListedEntries::takeOrdered(std::uint64_t limit, std::size_t most, std::vector<Entry>& into)
{
    for (std::size_t taken = 0; taken < most && place_ < total_ && inOrder_ < limit; ++place_) {
        const std::uint32_t read = order_[place_];
        // Handed out as it was read.
        if (read < readAhead_)
            continue;
        ++inOrder_;
        if (read == records_.size()) {
            into.push_back({numbers_[place_], {}, false, listingError_});
        } else {
            const Record& record = records_[read];
            into.push_back({numbers_[place_], record.name, record.knownRegular, std::nullopt});
        }
        ++taken;
    }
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
