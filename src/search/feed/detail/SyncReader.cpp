#include "search/feed/detail/FeedReader.h"

#include "platform/FileStamp.h"
#include "platform/ReadBuffer.h"
#include "platform/TextFile.h"

#include <chrono>

namespace search {

namespace {

// Opens slower than this on average, over the first few, are a share's: each
// is a round trip. A local disk's come from its cache in microseconds, and
// within a few milliseconds where it must seek.
constexpr auto kSlowOpen = std::chrono::milliseconds(2);
constexpr int kOpensTimed = 8;

struct SyncProgress final : FileFeed::Entry::Progress {
    platform::TextFile file;
    bool noFile = false;
    std::optional<platform::EInOutError> openError;
};

class SyncReader final : public FileFeed::Reader {
public:
    void begin(const std::shared_ptr<ListedEntries>& listing, FileFeed::Entry& entry) override
    {
        auto progress = std::make_unique<SyncProgress>();
        const auto started = std::chrono::steady_clock::now();
        if (stillAsRead(*listing, entry)) {
            entry.learned.fromMemory = true;
            entry.progress = std::move(progress);
            return;
        }
        try {
            progress->noFile = !progress->file.open(listing->folderPrefix(), listing->folderDescriptor(),
                                                    entry.listed.name, entry.listed.knownRegular);
            // A share's read-ahead is one more call, which the first read
            // then waits for.
            if (!progress->noFile && !listing->onShare())
                progress->file.adviseWillNeed();
            // Of the file opened, before its first byte is read.
            if (!progress->noFile && entry.listed.memo.stamped) {
                const std::int64_t at = platform::fileClockNow();
                if (platform::FileStamp stamp; progress->file.stamp(listing->onShare(), stamp)) {
                    entry.learned.stamp = stamp;
                    entry.learned.stampedAt = at;
                }
            }
        } catch (const platform::EInOutError& error) {
            progress->openError = error;
        }
        if (opensTimed_ < kOpensTimed) {
            ++opensTimed_;
            openTime_ += std::chrono::steady_clock::now() - started;
        }
        entry.progress = std::move(progress);
    }

    FileFeed::Step read(FileFeed::Entry& entry, std::string_view& bytes) override
    {
        SyncProgress& p = progressOf(entry);
        if (p.openError)
            throw *p.openError;
        if (p.noFile)
            return FileFeed::Step::Skip;
        if (!block_)
            block_ = platform::makeReadBuffer(platform::TextFile::kBlockSize);
        const std::size_t n = p.file.read(block_.get(), platform::TextFile::kBlockSize);
        if (n == 0) {
            p.file.close();
            return p.file.noFile() ? FileFeed::Step::Skip : FileFeed::Step::End;
        }
        bytes = std::string_view(block_.get(), n);
        return FileFeed::Step::Bytes;
    }

    FileFeed::Step finish(FileFeed::Entry& entry) override
    {
        SyncProgress& p = progressOf(entry);
        if (p.openError)
            throw *p.openError;
        if (p.noFile)
            return FileFeed::Step::Skip;
        p.file.close();
        return FileFeed::Step::End;
    }

    // The file's destructor closes it without a word.
    void drop(FileFeed::Entry& entry) override { entry.progress.reset(); }

    int waitFd() const override { return -1; }
    bool prepareWait() override { return false; }

    bool slow() const override { return opensTimed_ == kOpensTimed && openTime_ > kOpensTimed * kSlowOpen; }

private:
    static SyncProgress& progressOf(FileFeed::Entry& entry) { return static_cast<SyncProgress&>(*entry.progress); }

    // An entry to check whose stamp is still the one it was read with.
    static bool stillAsRead([[maybe_unused]] const ListedEntries& listing,
                            [[maybe_unused]] const FileFeed::Entry& entry)
    {
#ifdef _WIN32
        // Where a watch cannot vouch for an entry, it is read (FolderMemory).
        return false;
#else
        const Memo& memo = entry.listed.memo;
        platform::FileStamp now;
        return memo.take == Memo::Take::Check
            && platform::stampAt(listing.folderDescriptor(), entry.listed.name, !entry.listed.knownRegular,
                                 listing.onShare(), now)
            && now == memo.stamp;
#endif
    }

    platform::ReadBuffer block_;
    int opensTimed_ = 0;
    std::chrono::steady_clock::duration openTime_{};
};

} // namespace

std::unique_ptr<FileFeed::Reader> makeSyncReader()
{
    return std::make_unique<SyncReader>();
}

} // namespace search
