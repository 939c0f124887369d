#include "search/feed/ListedEntries.h"

namespace search {

bool ListedEntries::start(const platform::NativeString& folderPrefix)
{
    const std::lock_guard guard(lock_);
    prefix_ = folderPrefix;
    next_ = 0;
    pending_ = listing_.start(folderPrefix);
    ended_ = !pending_;
    folderFd_ = listing_.folderDescriptor();
    onShare_ = listing_.onShare();
    return pending_;
}

std::size_t ListedEntries::take(std::uint64_t limit, std::size_t most, std::vector<Entry>& into, bool mayWait)
{
    std::unique_lock guard(lock_, std::defer_lock);
    if (mayWait)
        guard.lock();
    else if (!guard.try_lock())
        return 0;
    std::size_t taken = 0;
    for (; taken < most && !ended_ && next_ < limit; ++taken) {
        Entry& entry = into.emplace_back();
        entry.index = next_;
        if (!pending_) {
            try {
                pending_ = listing_.next();
            } catch (const platform::EInOutError& error) {
                // Told at its place, after every entry before it.
                entry.listingError = error;
                ended_ = true;
                ++next_;
                return taken + 1;
            }
            if (!pending_) {
                ended_ = true;
                into.pop_back();
                break;
            }
        }
        pending_ = false;
        entry.name = listing_.name();
        entry.knownRegular = listing_.knownRegular();
        ++next_;
    }
    return taken;
}

std::optional<std::uint64_t> ListedEntries::count() const
{
    const std::lock_guard guard(lock_);
    return ended_ ? std::optional(next_) : std::nullopt;
}

void ListedEntries::close()
{
    const std::lock_guard guard(lock_);
    ended_ = true;
    pending_ = false;
    closed_ = true;
}

} // namespace search
