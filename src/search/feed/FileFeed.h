#pragma once

#include "search/feed/ListedEntries.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace search {

// The files of one listed folder, in the order the feed takes them from the
// listing (name order for a feed of its own), each opened read-only
// relative to the folder that was listed and read until the system reports
// its end. A window of entries ahead of the current one is opened and read
// in advance, but what becomes of each file (its bytes, that it is no
// regular file, a failing open, read or close, a listing that fails) is
// told only when the current entry reaches it. Several feeds, one a thread,
// can share one listing: each then reads the entries it takes from it.
//
// Two ways of reading: on Linux an io_uring (IoRing, the calling thread's),
// so that the caller never waits in a system call: a result not there yet
// is Step::Wait, and waitFd() becomes readable when it may have come.
// Elsewhere, or where io_uring cannot be used, plain calls that may block,
// with the files ahead opened early and the system asked to read them ahead.
class FileFeed {
public:
    enum class Backend { Ring, Sync };
    // The backend new feeds take, Ring by default; a test seam, replaced
    // through ScopedRestore. Ring becomes Sync where io_uring is not usable.
    // Read by the workers without a lock: replaced only while none runs.
    static Backend& preferredBackend();
    // The backend a feed switches to when it starts on a share
    // (ListedEntries::onShare): Sync, since FUSE ends a read through
    // io_uring at the size it last reported, which may be stale, and plain
    // calls read on to the end; a share gains nothing from the ring, whose
    // every operation there waits in a kernel thread of its own. A test seam
    // as above, for tests that stall the ring through FUSE.
    static Backend& shareBackend();

    // Entries in flight ahead of the current one: enough that a folder not
    // in the page cache keeps the disk busy. Each of the feeds that share a
    // listing holds as many, so that while one of them reads the folder
    // under the listing's lock, the others do not run dry (bench/RESULTS.md).
    static constexpr std::size_t kWindow = 64;

    // On a share, feeds read a few entries ahead each: many of them, one a
    // thread, keep enough requests in flight to hide the round trips (see
    // SearchAhead), with few files open.
    static constexpr std::size_t kShareWindow = 2;

    explicit FileFeed(std::size_t window = kWindow, Backend backend = preferredBackend());
    ~FileFeed(); // what is still in flight ends on its own, its files closed
    FileFeed(const FileFeed&) = delete;
    FileFeed& operator=(const FileFeed&) = delete;

    Backend backend() const { return backend_; }

    // As DirectorySearch::start, with a listing of its own, in name order:
    // true with the first entry current, false when the folder cannot be
    // searched or holds no entry.
    bool start(const platform::NativeString& folderPrefix);
    // Reads the entries it takes from a listing others take from too: true
    // with the first of them current, false when none is left. limit: as
    // ListedEntries::take, for every entry this feed takes.
    bool start(std::shared_ptr<ListedEntries> listing, std::uint64_t limit = UINT64_MAX);
    // Moves to the next entry; false when none is left. Throws EInOutError
    // where the listing failed, once every entry before it was taken.
    bool next();
    const platform::NativeString& name() const;
    // The current entry's index in the listing (ListedEntries::Entry).
    std::uint64_t index() const;
    // How the current entry is taken (FolderMemory), and what its reading
    // learned for the memory.
    const Memo& memo() const;
    const Learned& learned() const;
    // Raises the bound on the entries this feed takes.
    void setLimit(std::uint64_t limit) { limit_ = limit; }

    enum class Step {
        Bytes, // the file's next bytes, valid until the next call
        End,   // the file was read to its end and closed
        Skip,  // the entry is no regular file (any more): pass it over
        Wait,  // not there yet: wait until waitFd() is readable, then ask again
        Known, // its result is the memo's: it was not opened
    };
    // The current entry's file. Throws EInOutError for a failing open, read
    // or close of that file.
    Step read(std::string_view& bytes);
    // Done with the current file before its end: closes it. End, or Wait as
    // above; throws EInOutError when the close fails.
    Step finish();

    // Readable when a result this feed waits for may have come; call
    // prepareWait() first. -1 for a feed that never waits.
    int waitFd() const;
    // False when results are already there, so that no waiting is needed.
    bool prepareWait();
    // Where a wait for the current entry lasted kLongWaitMs without a
    // result: the reader looks whether it waits on something that never
    // ends (a FIFO put in place of the listed file), and if so the entry
    // is passed over (Step::Skip). A slow file system is waited for.
    static constexpr int kLongWaitMs = 1000;
    void waitedLong();
    // The feed's files answer like a share's: its plain opens took longer
    // than a local disk's. Never for the ring, which keeps many opens in
    // flight by itself.
    bool slow() const;

    // The descriptor to watch on this thread while it reads no feed:
    // operations a feed of this thread left behind end there, and
    // reapBackground() closes what they opened. -1 where nothing is ever
    // left behind.
    static int backgroundFd();
    static void reapBackground();
    // Whether feeds of this thread left nothing behind that has not ended:
    // a thread may end only then, since what the kernel opens for a ring
    // closed under it stays open.
    static bool nothingLeftBehind();

    struct Entry;
    class Reader;

private:
    void fill();
    bool standsOnEntry();
    void dropAll();
    void drop(Entry& entry);
    Entry& current();

    Backend backend_;
    std::size_t windowSize_;
    std::unique_ptr<Reader> reader_;
    std::shared_ptr<ListedEntries> listing_;
    std::uint64_t limit_ = UINT64_MAX;
    std::deque<std::unique_ptr<Entry>> window_;
    std::vector<ListedEntries::Entry> taken_;
    std::uint64_t nextSerial_ = 0;
};

} // namespace search
