#pragma once

// The inside of a FileFeed: its entries and the two ways of reading them.

#include "platform/InOutError.h"
#include "search/feed/FileFeed.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {
class IoRing;
}

namespace search {

// One listed entry in the feed's window. A listing that failed is an entry
// of its own that holds the error.
struct FileFeed::Entry {
    struct Progress {
        virtual ~Progress() = default;
    };

    ListedEntries::Entry listed;
    std::uint64_t serial = 0;           // unique within the feed
    std::unique_ptr<Progress> progress; // the reader's
    Learned learned;                    // the reader's
};

class FileFeed::Reader {
public:
    virtual ~Reader() = default;

    // The entry joined the window: start on its file.
    virtual void begin(const std::shared_ptr<ListedEntries>& listing, Entry& entry) = 0;
    virtual Step read(Entry& entry, std::string_view& bytes) = 0;
    // Reports how the file's open went, then closes the file.
    virtual Step finish(Entry& entry) = 0;
    // The entry leaves the window, done or not: what it holds is let go.
    virtual void drop(Entry& entry) = 0;
    virtual int waitFd() const = 0;
    virtual bool prepareWait() = 0;
    // A result for the entry was waited for long: see FileFeed::waitedLong().
    virtual void waitedLong(Entry&) {}
    // See FileFeed::slow().
    virtual bool slow() const { return false; }
};

// Whether the entry's stamp is to be taken, before it is read or in place of
// reading it.
inline bool stampsFirst(const FileFeed::Entry& entry)
{
    return entry.listed.memo.take == Memo::Take::Check || entry.listed.memo.stamped;
}

// Plain calls, the files ahead opened early with a read-ahead hint.
std::unique_ptr<FileFeed::Reader> makeSyncReader();
#ifndef _WIN32
// Through the calling thread's io_uring, which never waits.
std::unique_ptr<FileFeed::Reader> makeRingReader(platform::IoRing& ring);
#endif
// Per system: the reader for the backend, the synchronous one where the
// backend cannot be had. Tells which it is in backend.
std::unique_ptr<FileFeed::Reader> makeReader(FileFeed::Backend& backend);

} // namespace search
