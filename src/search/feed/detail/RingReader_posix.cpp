#include "search/feed/FileFeed.h"

#include "platform/FileKind.h"
#include "platform/IoRing.h"
#include "platform/SysCalls.h"
#include "platform/TextFile.h"
#include "search/feed/detail/FeedReader.h"

#include <cerrno>
#include <deque>
#include <unordered_map>
#include <vector>

namespace search {

namespace {

// Read as soon as a file is open: small files whole; after a short read, a
// small one that for those reports the end. Kept small: every entry in the
// window holds one, and fresh memory costs a page fault per page (with 64
// KiB, 100 files of 8 MiB took 86 ms instead of 69).
constexpr unsigned kFirstRead = 16 * 1024;
constexpr unsigned kEndProbe = 16 * 1024;
// Later reads, each when the run asks for the bytes: copied into a buffer
// that is matched at once, while the processor's cache still holds it (one
// block read ahead of the matched one took a quarter longer).
constexpr unsigned kBlock = platform::TextFile::kBlockSize;
// Signals and would-block answers are tried again, not without end.
constexpr int kMaxRetries = 100;

enum Kind : std::uint64_t { kOpen = 0, kRead = 1, kClose = 2, kInstall = 3, kStamp = 4 };

std::uint64_t tagOf(std::uint64_t serial, Kind kind)
{
    return serial << 3 | kind;
}

struct Chunk {
    platform::ReadBuffer buffer;
    std::size_t size = 0; // bytes read into it
    unsigned capacity = 0;
};

// Read buffers kept for the next files and the next runs: a fresh one costs
// a page fault on every page the kernel fills, more than reading a small
// file.
class Buffers {
public:
    platform::ReadBuffer take(unsigned capacity)
    {
        std::vector<platform::ReadBuffer>& free = free_[capacity];
        if (free.empty())
            return platform::makeReadBuffer(capacity);
        platform::ReadBuffer buffer = std::move(free.back());
        free.pop_back();
        return buffer;
    }

    void give(platform::ReadBuffer buffer, unsigned capacity)
    {
        std::vector<platform::ReadBuffer>& free = free_[capacity];
        if (buffer && free.size() < kKeep)
            free.push_back(std::move(buffer));
    }

    void give(Chunk& chunk) { give(std::move(chunk.buffer), chunk.capacity); }

private:
    static constexpr std::size_t kKeep = 2 * FileFeed::kWindow;
    std::unordered_map<unsigned, std::vector<platform::ReadBuffer>> free_;
};

// Each thread reads through its own ring, into its own buffers.
Buffers& buffers()
{
    thread_local Buffers kept;
    return kept;
}

struct RingProgress final : FileFeed::Entry::Progress {
    // How the file is opened. Listed as a regular file: without following a
    // link, into the ring's own table (Direct), or into the process's where
    // that is full or the file must be made blocking (Plain). Not listed as
    // one, or turned into a link since: following links, into the process's
    // table (Followed).
    enum class Route { Direct, Plain, Followed };
    enum class Open { Pending, Done, Failed };
    // What the opened file is known to be; NoFile once it turned out to be
    // no regular file (a FIFO or a folder put in place of the listed one).
    enum class Kind { Unknown, Regular, NoFile };
    // The reading, besides the read in flight: a regular file that answered
    // "would block" is made blocking before the next read.
    enum class Reading { Going, WouldBlock, AtEnd, Failed };
    enum class Close { No, Closing, Closed };

    Route route = Route::Direct;
    std::int64_t stampAsked = 0;
    Open open = Open::Pending;
    int openError = 0; // with Open::Failed
    platform::IoRing::File file;
    Kind kind = Kind::Unknown;
    bool looked = false; // at what it is, once, after a read waited long
    // The file's bytes in order, one read at a time, each where the bytes
    // before it ended.
    std::deque<Chunk> chunks;
    Chunk handed;             // the bytes handed out last
    std::uint64_t offset = 0; // bytes read so far
    int reads = 0;            // in flight, 0 or 1
    unsigned readLength = 0;  // of the read in flight
    int aheadReads = 0;       // reads made before the run got to the file
    Reading reading = Reading::Going;
    int readError = 0; // with Reading::Failed
    int retries = 0;   // of interrupted and would-block calls
    Close close = Close::No;
    int closeError = 0; // with Close::Closed
};

class RingReader final : public FileFeed::Reader, private platform::IoRing::Owner {
public:
    explicit RingReader(platform::IoRing& ring) : ring_(ring) {}
    ~RingReader() override { ring_.abandon(this); }
    RingReader(const RingReader&) = delete;
    RingReader& operator=(const RingReader&) = delete;

    void begin(const std::shared_ptr<ListedEntries>& listing, FileFeed::Entry& entry) override
    {
        if (listing_ != listing) {
            listing_ = listing;
            folder_ = listing->folderDescriptor();
        }
        auto progress = std::make_unique<RingProgress>();
        progress->route = entry.listed.knownRegular ? RingProgress::Route::Direct : RingProgress::Route::Followed;
        entry.progress = std::move(progress);
        entries_[entry.serial] = &entry;
        RingProgress& p = progressOf(entry);
        if (!stampsFirst(entry)) {
            open(entry, p);
            return;
        }
        // Before the open: a file put in its place after the stamp is
        // another file, whose stamp differs the next time.
        p.stampAsked = platform::fileClockNow();
        ring_.stampAt(this, tagOf(entry.serial, kStamp), folder_, entry.listed.name,
                      p.route == RingProgress::Route::Followed, false, listing_);
    }

    FileFeed::Step read(FileFeed::Entry& entry, std::string_view& bytes) override
    {
        const FileFeed::Step step = tryRead(entry, bytes);
        if (step != FileFeed::Step::Wait)
            return step;
        ring_.pump();
        return tryRead(entry, bytes);
    }

    FileFeed::Step finish(FileFeed::Entry& entry) override
    {
        const FileFeed::Step step = tryFinish(entry);
        if (step != FileFeed::Step::Wait)
            return step;
        ring_.pump();
        return tryFinish(entry);
    }

    void drop(FileFeed::Entry& entry) override
    {
        entries_.erase(entry.serial);
        if (auto* p = dynamic_cast<RingProgress*>(entry.progress.get()); p != nullptr) {
            if (p->file.handle >= 0 && p->close == RingProgress::Close::No)
                ring_.close(nullptr, 0, p->file);
            buffers().give(p->handed);
            for (Chunk& chunk : p->chunks)
                buffers().give(chunk);
        }
        // Whatever is still in flight for it comes back to no entry.
        entry.progress.reset();
    }

    int waitFd() const override { return ring_.eventFd(); }
    bool prepareWait() override { return ring_.prepareWait(); }

    // A read through the ring on a FIFO with a writer waits for its data
    // however the file was opened; a regular file's never waits long
    // unless its file system is slow. So only then is it looked at.
    void waitedLong(FileFeed::Entry& entry) override
    {
        RingProgress& p = progressOf(entry);
        if (p.open != RingProgress::Open::Done || p.reads == 0 || p.looked || p.close != RingProgress::Close::No)
            return;
        p.looked = true;
        if (p.file.direct)
            ring_.install(this, tagOf(entry.serial, kInstall), p.file);
        else
            lookAt(p, p.file.handle);
    }

private:
    static RingProgress& progressOf(FileFeed::Entry& entry) { return static_cast<RingProgress&>(*entry.progress); }

    void open(const FileFeed::Entry& entry, RingProgress& p)
    {
        // An entry the listing saw as a regular file cannot turn out to be
        // anything else through a link, so it needs no look at what was
        // opened. Non-blocking: a FIFO put in its place cannot hang the open.
        const int flags = platform::readOnlyOpenFlags(p.route == RingProgress::Route::Followed);
        // Such a file also needs no descriptor of the process (fstat).
        ring_.openAt(this, tagOf(entry.serial, kOpen), folder_, entry.listed.name, flags,
                     p.route == RingProgress::Route::Direct, listing_);
    }

    void readAt(const FileFeed::Entry& entry, RingProgress& p, unsigned length)
    {
        ring_.read(this, tagOf(entry.serial, kRead), p.file, buffers().take(length), length, p.offset);
        p.readLength = length;
        ++p.reads;
    }

    // Before the run gets to a file: its first bytes, and for a short file
    // the read that reports its end; no more, so that memory stays bounded.
    void readAhead(const FileFeed::Entry& entry, RingProgress& p, int lastResult)
    {
        if (p.aheadReads == 0 || (p.aheadReads == 1 && lastResult > 0 && unsigned(lastResult) < kFirstRead)) {
            readAt(entry, p, p.aheadReads == 0 ? kFirstRead : kEndProbe);
            ++p.aheadReads;
        }
    }

    // The run is at the file and has matched what came before.
    void readBlock(const FileFeed::Entry& entry, RingProgress& p)
    {
        p.aheadReads = 2;
        readAt(entry, p, kBlock);
    }

    void close(const FileFeed::Entry& entry, RingProgress& p)
    {
        p.close = RingProgress::Close::Closing;
        ring_.close(this, tagOf(entry.serial, kClose), p.file);
    }

    void completed(platform::IoRing::Completion&& c) override
    {
        const std::uint64_t serial = c.tag >> 3;
        const auto kind = static_cast<Kind>(c.tag & 7);
        const auto found = entries_.find(serial);
        if (found == entries_.end()) {
            if (kind == kOpen && c.result >= 0)
                ring_.close(nullptr, 0, {c.result, c.direct});
            else if (kind == kInstall && c.result >= 0)
                platform::closeDescriptor(c.result);
            return;
        }
        FileFeed::Entry& entry = *found->second;
        RingProgress& p = progressOf(entry);
        switch (kind) {
        case kOpen:
            opened(entry, p, c.result, c.direct);
            break;
        case kRead:
            readDone(entry, p, c.result, std::move(c.buffer));
            break;
        case kClose:
            p.close = RingProgress::Close::Closed;
            p.closeError = c.result < 0 ? -c.result : 0;
            break;
        case kInstall:
            if (c.result >= 0) {
                lookAt(p, c.result);
                platform::closeDescriptor(c.result);
            }
            break;
        case kStamp:
            stamped(entry, p, c);
            break;
        }
    }

    void stamped(FileFeed::Entry& entry, RingProgress& p, const platform::IoRing::Completion& c)
    {
        if (c.result == 0) {
            const Memo& memo = entry.listed.memo;
            if (memo.take == Memo::Take::Check && c.stamp == memo.stamp) {
                entry.learned.fromMemory = true;
                return;
            }
            entry.learned.stamp = c.stamp;
            entry.learned.stampedAt = p.stampAsked;
        }
        open(entry, p);
    }

    void lookAt(RingProgress& p, int descriptor)
    {
        if (platform::fileKind(descriptor) == platform::FileKind::Other)
            passOver(p);
    }

    // No regular file: a read in flight may wait for a FIFO's writer, and is
    // ended; the entry is passed over. Once closing, the file's place may
    // hold another file already.
    void passOver(RingProgress& p)
    {
        p.kind = RingProgress::Kind::NoFile;
        if (p.reads > 0 && p.close == RingProgress::Close::No)
            ring_.cancel(p.file);
    }

    void opened(FileFeed::Entry& entry, RingProgress& p, int result, bool direct)
    {
        if (result >= 0) {
            p.file = {result, direct};
            p.open = RingProgress::Open::Done;
            if (p.route != RingProgress::Route::Followed)
                p.kind = RingProgress::Kind::Regular;
            readAhead(entry, p, 0);
        } else if (result == -EINTR && ++p.retries < kMaxRetries) {
            open(entry, p);
        } else if (result == -ENFILE && direct) {
            p.route = RingProgress::Route::Plain;
            open(entry, p);
        } else if (result == -ELOOP && p.route != RingProgress::Route::Followed) {
            // Replaced by a link since it was listed: followed like any
            // link. The stamp was the link's, not its target's.
            p.route = RingProgress::Route::Followed;
            entry.learned.stamp.reset();
            open(entry, p);
        } else {
            p.open = RingProgress::Open::Failed;
            p.openError = -result;
        }
    }

    void readDone(const FileFeed::Entry& entry, RingProgress& p, int result, platform::ReadBuffer buffer)
    {
        --p.reads;
        const bool failed = p.reading == RingProgress::Reading::Failed;
        if (result <= 0 || failed) {
            buffers().give(std::move(buffer), p.readLength);
            // Bytes after an error are not the file's next ones.
            if (failed)
                return;
        }
        if (result > 0) {
            p.chunks.push_back({std::move(buffer), static_cast<std::size_t>(result), p.readLength});
            p.offset += static_cast<std::uint64_t>(result);
            readAhead(entry, p, result);
        } else if (result == 0) {
            p.reading = RingProgress::Reading::AtEnd;
        } else if (result == -EAGAIN && p.file.direct) {
            // Opened non-blocking, so that a FIFO put in its place could not
            // hang the open: opened again where fcntl can make it blocking,
            // and read on from where it stood.
            ring_.close(nullptr, 0, p.file);
            p.file = {};
            p.open = RingProgress::Open::Pending;
            p.route = RingProgress::Route::Plain;
            open(entry, p);
        } else if (result == -EAGAIN || result == -EINTR) {
            if (result == -EAGAIN)
                p.reading = RingProgress::Reading::WouldBlock;
            if (++p.retries >= kMaxRetries)
                fail(p, -result);
        } else {
            fail(p, -result);
        }
        // Read whole: closed already, before the run gets to it.
        if (p.reading == RingProgress::Reading::AtEnd && p.reads == 0 && p.kind == RingProgress::Kind::Regular)
            closeOnce(entry, p);
    }

    static void fail(RingProgress& p, int error)
    {
        p.reading = RingProgress::Reading::Failed;
        p.readError = error;
    }

    FileFeed::Step tryRead(FileFeed::Entry& entry, std::string_view& bytes)
    {
        if (entry.learned.fromMemory)
            return FileFeed::Step::Known;
        RingProgress& p = progressOf(entry);
        if (const auto step = opening(entry, p))
            return *step;
        buffers().give(p.handed);
        if (!p.chunks.empty()) {
            p.handed = std::move(p.chunks.front());
            bytes = std::string_view(p.handed.buffer.get(), p.handed.size);
            p.chunks.pop_front();
            return FileFeed::Step::Bytes;
        }
        switch (p.reading) {
        case RingProgress::Reading::Failed:
            closeOnce(entry, p);
            // A folder put in place of the listed file is no file to search.
            if (p.readError == EISDIR)
                return FileFeed::Step::Skip;
            throw platform::EInOutError::fromErrno(p.readError);
        case RingProgress::Reading::AtEnd:
            return closed(entry, p);
        case RingProgress::Reading::WouldBlock:
            if (p.reads == 0 && !makeBlocking(p)) {
                close(entry, p);
                return FileFeed::Step::Skip;
            }
            break;
        case RingProgress::Reading::Going:
            break;
        }
        if (p.reads == 0)
            readBlock(entry, p);
        return FileFeed::Step::Wait;
    }

    FileFeed::Step tryFinish(FileFeed::Entry& entry)
    {
        if (entry.learned.fromMemory)
            return FileFeed::Step::Known;
        RingProgress& p = progressOf(entry);
        if (const auto step = opening(entry, p))
            return *step;
        return closed(entry, p);
    }

    // Until the file is open and known to be a regular one: the step that
    // says so; nothing once it is.
    std::optional<FileFeed::Step> opening(const FileFeed::Entry& entry, RingProgress& p)
    {
        if (p.open == RingProgress::Open::Pending)
            return FileFeed::Step::Wait;
        if (p.open == RingProgress::Open::Failed) {
            // A socket cannot be opened at all (ENXIO), nor can a device node
            // without its device: what is no regular file is passed over.
            if (platform::fileKindAt(folder_, entry.listed.name) == platform::FileKind::Other)
                return FileFeed::Step::Skip;
            throw platform::EInOutError::fromErrno(p.openError);
        }
        if (p.kind == RingProgress::Kind::Unknown) {
            int error = 0;
            const platform::FileKind kind = platform::fileKind(p.file.handle, &error);
            if (kind == platform::FileKind::Unknown) {
                closeOnce(entry, p);
                throw platform::EInOutError::fromErrno(error);
            }
            if (kind == platform::FileKind::Regular) {
                p.kind = RingProgress::Kind::Regular;
                if (p.reading == RingProgress::Reading::AtEnd && p.reads == 0)
                    closeOnce(entry, p);
            } else {
                passOver(p);
            }
        }
        if (p.kind == RingProgress::Kind::NoFile) {
            closeOnce(entry, p);
            return FileFeed::Step::Skip;
        }
        return std::nullopt;
    }

    void closeOnce(const FileFeed::Entry& entry, RingProgress& p)
    {
        if (p.close == RingProgress::Close::No)
            close(entry, p);
    }

    FileFeed::Step closed(const FileFeed::Entry& entry, RingProgress& p)
    {
        closeOnce(entry, p);
        if (p.close != RingProgress::Close::Closed)
            return FileFeed::Step::Wait;
        // An interrupted close has done its work all the same.
        if (p.closeError != 0 && p.closeError != EINTR)
            throw platform::EInOutError::fromErrno(p.closeError);
        return FileFeed::Step::End;
    }

    // A regular file that answered "would block" (opened non-blocking so
    // that no FIFO could hang the open) is made blocking; anything else is
    // no file to search.
    bool makeBlocking(RingProgress& p)
    {
        if (!platform::makeBlocking(p.file.handle))
            return false;
        p.reading = RingProgress::Reading::Going;
        return true;
    }

    platform::IoRing& ring_;
    std::shared_ptr<ListedEntries> listing_;
    int folder_ = -1;
    std::unordered_map<std::uint64_t, FileFeed::Entry*> entries_;
};

} // namespace

std::unique_ptr<FileFeed::Reader> makeRingReader(platform::IoRing& ring)
{
    return std::make_unique<RingReader>(ring);
}

} // namespace search
