#pragma once

#include "platform/DirectorySearch.h"
#include "platform/InOutError.h"
#include "platform/NativeString.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace search {

// The entries of one listed folder, handed out in listing order to the
// readers of one or more threads, each with its place in that order. A
// listing that fails partway is handed out as an entry of its own that holds
// the error, after every entry before it. Shared by those readers: the
// folder stays open, so that its descriptor names the listed folder, until
// the last of them lets it go.
class ListedEntries {
public:
    struct Entry {
        std::uint64_t index = 0; // the place in the listing, from 0
        platform::NativeString name;
        bool knownRegular = false;
        std::optional<platform::EInOutError> listingError;
    };

    ListedEntries() = default;
    ListedEntries(const ListedEntries&) = delete;
    ListedEntries& operator=(const ListedEntries&) = delete;

    // As DirectorySearch::start, on the calling thread: false when the folder
    // cannot be searched or holds no entry. Not while entries are taken.
    bool start(const platform::NativeString& folderPrefix);
    // The next entries, at most `most` of them, appended to into, from any
    // thread; none when the listing has ended or was closed. limit: no
    // entry at that place or after it is handed out yet (the listing goes
    // on later). mayWait false: none while another thread takes. Returns
    // how many were taken.
    std::size_t take(std::uint64_t limit, std::size_t most, std::vector<Entry>& into, bool mayWait = true);
    // How many entries the listing holds, once it has ended (a failing
    // listing counts its error); none before.
    std::optional<std::uint64_t> count() const;
    // Nothing more is handed out.
    void close();
    // close() was called: entries taken before are not to be opened any more.
    bool closed() const noexcept { return closed_; }

    // Fixed from start() on, for every thread.
    const platform::NativeString& folderPrefix() const noexcept { return prefix_; }
    // Linux: the listed folder's descriptor, for opening relative to it;
    // -1 on Windows and when nothing is listed.
    int folderDescriptor() const noexcept { return folderFd_; }
    // Every file operation in the folder is a round trip (DirectorySearch::onShare).
    bool onShare() const noexcept { return onShare_; }

private:
    mutable std::mutex lock_;
    // Guarded by lock_, but for prefix_ and folderFd_: written by start()
    // before any reader takes, read by them without the lock.
    platform::DirectorySearch listing_;
    platform::NativeString prefix_;
    int folderFd_ = -1;
    bool onShare_ = false;
    bool pending_ = false; // listing_ stands on an entry not yet handed out
    bool ended_ = false;
    // Atomic: set by close() under lock_, read by the readers without it.
    std::atomic<bool> closed_{false};
    std::uint64_t next_ = 0; // guarded by lock_
};

} // namespace search
