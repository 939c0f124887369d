/*
 * Shares one folder listing among several takers, numbering the entries from 0 in listing order.
 * Each method holds lock_, so an index and its name stay together. start already fetches the first
 * entry, and pending_ marks it as not yet handed out; later entries are fetched by take when asked
 * for.
 */
#include "platform/core/ListedEntries.h"

namespace platform {

bool ListedEntries::start(const NativeString& folderPrefix)
{
    const std::lock_guard guard(lock_);
    prefix_ = folderPrefix;
    next_ = 0;
    pending_ = listing_.start(folderPrefix);
    ended_ = !pending_;
    folderFd_ = listing_.folderDescriptor();
    return pending_;
}

std::optional<ListedEntries::Entry> ListedEntries::take(std::uint64_t limit)
{
    const std::lock_guard guard(lock_);
    // Checked before the listing is advanced, so reaching the limit loses no entry: limit 3 hands
    // out indexes 0 to 2.
    if (ended_ || next_ >= limit)
        return std::nullopt;
    Entry entry;
    entry.index = next_;
    if (!pending_) {
        try {
            pending_ = listing_.next();
        } catch (const EInOutError& error) {
            // Told at its place, after every entry before it.
            entry.listingError = error;
            ended_ = true;
            ++next_;
            return entry;
        }
        if (!pending_) {
            ended_ = true;
            return std::nullopt;
        }
    }
    pending_ = false;
    entry.name = listing_.name();
    entry.knownRegular = listing_.knownRegular();
    ++next_;
    return entry;
}

// Known only once the listing has ended; an entry that carries a listing error is counted too.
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
}

} // namespace platform
