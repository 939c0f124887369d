#include "platform/core/FileFeed.h"

#include "platform/core/FileFeedReader.h"
#include "platform/core/ReadBuffer.h"
#include "platform/core/TextFile.h"

namespace platform {

namespace {

// The feeds alive, newest last: a newer run makes the older ones give up.
FileFeed*& liveHead()
{
    static FileFeed* head = nullptr;
    return head;
}

struct SyncProgress final : FileFeed::Entry::Progress {
    TextFile file;
    bool noFile = false;
    std::optional<EInOutError> openError;
};

class SyncReader final : public FileFeed::Reader {
public:
    void begin(const DirectorySearch& listing, FileFeed::Entry& entry) override
    {
        auto progress = std::make_unique<SyncProgress>();
        try {
            progress->noFile = !progress->file.open(listing);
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

FileFeed::FileFeed() : backend_(preferredBackend())
{
    reader_ = makeReader(backend_);
    nextLive_ = liveHead();
    if (nextLive_ != nullptr)
        nextLive_->prevLive_ = this;
    liveHead() = this;
}

FileFeed::~FileFeed()
{
    for (const auto& entry : window_)
        reader_->drop(*entry);
    window_.clear();
    if (prevLive_ != nullptr)
        prevLive_->nextLive_ = nextLive_;
    else
        liveHead() = nextLive_;
    if (nextLive_ != nullptr)
        nextLive_->prevLive_ = prevLive_;
}

bool FileFeed::start(const NativeString& folderPrefix)
{
    for (const auto& entry : window_)
        reader_->drop(*entry);
    window_.clear();
    listingOpen_ = listing_.start(folderPrefix);
    if (!listingOpen_)
        return false;
    take();
    fill();
    return true;
}

void FileFeed::take()
{
    window_.push_back(
        std::make_unique<Entry>(Entry{listing_.name(), listing_.knownRegular(), {}, nextSerial_++, nullptr}));
    reader_->begin(listing_, *window_.back());
}

void FileFeed::fill()
{
    while (listingOpen_ && window_.size() < kWindow) {
        try {
            if (!listing_.next()) {
                listingOpen_ = false;
                return;
            }
        } catch (const EInOutError& error) {
            // Told when the run gets there, after every entry before it.
            window_.push_back(std::make_unique<Entry>(Entry{{}, false, error, nextSerial_++, nullptr}));
            listingOpen_ = false;
            return;
        }
        take();
    }
}

bool FileFeed::next()
{
    if (abandoned_ || window_.empty())
        return false;
    reader_->drop(*window_.front());
    window_.pop_front();
    fill();
    if (window_.empty())
        return false;
    if (window_.front()->listingError) {
        const EInOutError error = *window_.front()->listingError;
        window_.clear();
        throw error;
    }
    return true;
}

const NativeString& FileFeed::name() const
{
    return window_.front()->name;
}

FileFeed::Entry& FileFeed::current()
{
    return *window_.front();
}

FileFeed::Step FileFeed::read(std::string_view& bytes)
{
    if (abandoned_)
        return Step::Skip;
    return reader_->read(current(), bytes);
}

FileFeed::Step FileFeed::finish()
{
    if (abandoned_)
        return Step::Skip;
    return reader_->finish(current());
}

int FileFeed::waitFd() const
{
    return reader_->waitFd();
}

bool FileFeed::prepareWait()
{
    return !abandoned_ && reader_->prepareWait();
}

void FileFeed::abandonOthers()
{
    for (FileFeed* feed = liveHead(); feed != nullptr; feed = feed->nextLive_) {
        if (feed == this || feed->abandoned_)
            continue;
        feed->abandoned_ = true;
        for (const auto& entry : feed->window_)
            feed->reader_->drop(*entry);
        feed->window_.clear();
        feed->listingOpen_ = false;
        feed->listing_.close();
    }
}

} // namespace platform
