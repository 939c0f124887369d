#include "platform/core/FileFeed.h"

#include "platform/core/FileFeedReader.h"
#include "platform/core/ReadBuffer.h"
#include "platform/core/TextFile.h"

#include <algorithm>

namespace platform {

namespace {

struct SyncProgress final : FileFeed::Entry::Progress {
    TextFile file;
    bool noFile = false;
    std::optional<EInOutError> openError;
};

class SyncReader final : public FileFeed::Reader {
public:
    void begin(const std::shared_ptr<ListedEntries>& listing, FileFeed::Entry& entry) override
    {
        auto progress = std::make_unique<SyncProgress>();
        try {
            progress->noFile = !progress->file.open(*listing, entry.listed.name);
            if (!progress->noFile)
                progress->file.adviseWillNeed();
        } catch (const EInOutError& error) {
            progress->openError = error;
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
            block_ = makeReadBuffer(TextFile::kBlockSize);
        const std::size_t n = p.file.read(block_.get(), TextFile::kBlockSize);
        if (n == 0) {
            p.file.close();
            return FileFeed::Step::End;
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

private:
    static SyncProgress& progressOf(FileFeed::Entry& entry) { return static_cast<SyncProgress&>(*entry.progress); }

    ReadBuffer block_;
};

} // namespace

std::unique_ptr<FileFeed::Reader> makeSyncReader()
{
    return std::make_unique<SyncReader>();
}

FileFeed::Backend& FileFeed::preferredBackend()
{
    static Backend backend = Backend::Ring;
    return backend;
}

FileFeed::FileFeed(std::size_t window) : backend_(preferredBackend()), windowSize_(window)
{
    reader_ = makeReader(backend_);
}

FileFeed::~FileFeed()
{
    dropAll();
}

void FileFeed::dropAll()
{
    for (const auto& entry : window_)
        reader_->drop(*entry);
    window_.clear();
}

bool FileFeed::start(const NativeString& folderPrefix)
{
    auto listing = std::make_shared<ListedEntries>();
    return listing->start(folderPrefix) && start(std::move(listing));
}

bool FileFeed::start(std::shared_ptr<ListedEntries> listing, std::uint64_t limit)
{
    dropAll();
    listing_ = std::move(listing);
    limit_ = limit;
    fill();
    return standsOnEntry();
}

// Whether there is a current entry; a listing's error in its place is thrown.
bool FileFeed::standsOnEntry()
{
    if (window_.empty())
        return false;
    if (window_.front()->listed.listingError) {
        const EInOutError error = *window_.front()->listed.listingError;
        window_.clear();
        throw error;
    }
    return true;
}

void FileFeed::fill()
{
    // A quarter of the window at a time, not one entry after each file: the
    // listing is shared and locked for each take, and a worker's run of
    // entries next to each other keeps the others' outcomes off its cache
    // lines. One take a file, so that the window fills as files end: a feed
    // of large files leaves the others their share of the listing instead
    // of taking a whole window of them at its start.
    const std::size_t quarter = std::max<std::size_t>(1, windowSize_ / 4);
    if (windowSize_ - window_.size() < quarter)
        return;
    taken_.clear();
    // With files in flight, a listing another feed holds is not waited for.
    listing_->take(limit_, quarter, taken_, window_.empty());
    for (ListedEntries::Entry& listed : taken_) {
        // Given up while these were taken: none of them is opened.
        if (listing_->closed())
            return;
        window_.push_back(std::make_unique<Entry>(Entry{std::move(listed), nextSerial_++, nullptr}));
        // Told when the run gets there, after every entry before it.
        if (window_.back()->listed.listingError)
            return;
        reader_->begin(listing_, *window_.back());
    }
}

bool FileFeed::next()
{
    if (window_.empty())
        return false;
    reader_->drop(*window_.front());
    window_.pop_front();
    fill();
    return standsOnEntry();
}

const NativeString& FileFeed::name() const
{
    return window_.front()->listed.name;
}

std::uint64_t FileFeed::index() const
{
    return window_.front()->listed.index;
}

FileFeed::Entry& FileFeed::current()
{
    return *window_.front();
}

FileFeed::Step FileFeed::read(std::string_view& bytes)
{
    return reader_->read(current(), bytes);
}

FileFeed::Step FileFeed::finish()
{
    return reader_->finish(current());
}

int FileFeed::waitFd() const
{
    return reader_->waitFd();
}

bool FileFeed::prepareWait()
{
    return reader_->prepareWait();
}

void FileFeed::waitedLong()
{
    reader_->waitedLong(current());
}

} // namespace platform
