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

enum Kind : std::uint64_t { kOpen = 0, kRead = 1, kClose = 2, kInstall = 3 };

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
    enum class Open { Pending, Done, Failed };

    Open open = Open::Pending;
    bool followed = false; // opened without O_NOFOLLOW
    // Opened into the process's table although the ring has one of its own:
    // it was full, or the file would block and needs fcntl.
    bool plain = false;
    platform::IoRing::File file;
    int openError = 0;
    bool regular = false; // known to be a regular file
    // Looked at once a read waited long: it was no regular file after all.
    bool looked = false;
    bool noFile = false;
    // The file's bytes in order, one read at a time, each where the bytes
    // before it ended.
    std::deque<Chunk> chunks;
    Chunk handed;             // the bytes handed out last
    std::uint64_t offset = 0; // bytes read so far
    int reads = 0;            // in flight, 0 or 1
    unsigned readLength = 0;  // of the read in flight
    int aheadReads = 0;       // reads made before the run got to the file
    bool atEnd = false;
    bool wouldBlock = false;
    int readError = 0;
    int retries = 0;
    bool closing = false;
    bool closed = false;
    int closeError = 0;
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
        entry.progress = std::make_unique<RingProgress>();
        entries_[entry.serial] = &entry;
        open(entry, progressOf(entry));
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
            if (p->file.handle >= 0 && !p->closing)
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
        if (p.open != RingProgress::Open::Done || p.reads == 0 || p.looked || p.closing)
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
        const int flags = platform::readOnlyOpenFlags(!entry.listed.knownRegular || p.followed);
        // Such a file also needs no descriptor of the process (fstat).
        const bool direct = entry.listed.knownRegular && !p.followed && !p.plain;
        ring_.openAt(this, tagOf(entry.serial, kOpen), folder_, entry.listed.name, flags, direct, listing_);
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
        p.closing = true;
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
            p.closed = true;
            p.closeError = c.result < 0 ? -c.result : 0;
            break;
        case kInstall:
            if (c.result >= 0) {
                lookAt(p, c.result);
                platform::closeDescriptor(c.result);
            }
            break;
        }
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
        p.noFile = true;
        if (p.reads > 0 && !p.closing)
            ring_.cancel(p.file);
    }

    void opened(const FileFeed::Entry& entry, RingProgress& p, int result, bool direct)
    {
        if (result >= 0) {
            p.file = {result, direct};
            p.open = RingProgress::Open::Done;
            p.regular = entry.listed.knownRegular && !p.followed;
            readAhead(entry, p, 0);
        } else if (result == -EINTR && ++p.retries < kMaxRetries) {
            open(entry, p);
        } else if (result == -ENFILE && direct) {
            p.plain = true;
            open(entry, p);
        } else if (result == -ELOOP && entry.listed.knownRegular && !p.followed) {
            // Replaced by a link since it was listed: followed like any link.
            p.followed = true;
            open(entry, p);
        } else {
            p.open = RingProgress::Open::Failed;
            p.openError = -result;
        }
    }

    void readDone(const FileFeed::Entry& entry, RingProgress& p, int result, platform::ReadBuffer buffer)
    {
        --p.reads;
        if (result <= 0 || p.readError != 0) {
            buffers().give(std::move(buffer), p.readLength);
            // Bytes after an error are not the file's next ones.
            if (p.readError != 0)
                return;
        }
        if (result > 0) {
            p.chunks.push_back({std::move(buffer), static_cast<std::size_t>(result), p.readLength});
            p.offset += static_cast<std::uint64_t>(result);
            readAhead(entry, p, result);
        } else if (result == 0) {
            p.atEnd = true;
        } else if (result == -EAGAIN && p.file.direct) {
            // Opened non-blocking, so that a FIFO put in its place could not
            // hang the open: opened again where fcntl can make it blocking,
            // and read on from where it stood.
            ring_.close(nullptr, 0, p.file);
            p.file = {};
            p.open = RingProgress::Open::Pending;
            p.plain = true;
            open(entry, p);
        } else if (result == -EAGAIN || result == -EINTR) {
            p.wouldBlock = p.wouldBlock || result == -EAGAIN;
            if (++p.retries >= kMaxRetries)
                p.readError = -result;
        } else {
            p.readError = -result;
        }
        // Read whole: closed already, before the run gets to it.
        if (p.atEnd && p.reads == 0 && p.regular && !p.closing)
            close(entry, p);
    }

    FileFeed::Step tryRead(FileFeed::Entry& entry, std::string_view& bytes)
    {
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
        if (p.readError != 0) {
            const int error = p.readError;
            if (!p.closing)
                close(entry, p);
            // A folder put in place of the listed file is no file to search.
            if (error == EISDIR)
                return FileFeed::Step::Skip;
            throw platform::EInOutError::fromErrno(error);
        }
        if (p.atEnd)
            return closed(entry, p);
        if (p.reads == 0) {
            if (p.wouldBlock && !makeBlocking(p)) {
                close(entry, p);
                return FileFeed::Step::Skip;
            }
            readBlock(entry, p);
        }
        return FileFeed::Step::Wait;
    }

    FileFeed::Step tryFinish(FileFeed::Entry& entry)
    {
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
        if (!p.regular && !p.noFile) {
            int error = 0;
            const platform::FileKind kind = platform::fileKind(p.file.handle, &error);
            if (kind == platform::FileKind::Unknown) {
                if (!p.closing)
                    close(entry, p);
                throw platform::EInOutError::fromErrno(error);
            }
            if (kind == platform::FileKind::Regular) {
                p.regular = true;
                if (p.atEnd && p.reads == 0 && !p.closing)
                    close(entry, p);
            } else {
                passOver(p);
            }
        }
        if (p.noFile) {
            if (!p.closing)
                close(entry, p);
            return FileFeed::Step::Skip;
        }
        return std::nullopt;
    }

    FileFeed::Step closed(const FileFeed::Entry& entry, RingProgress& p)
    {
        if (!p.closing)
            close(entry, p);
        if (!p.closed)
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
        p.wouldBlock = false;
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
