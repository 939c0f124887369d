#include "search/feed/FileFeed.h"

#include "search/feed/detail/FeedReader.h"

#include <algorithm>

namespace search {

FileFeed::Backend& FileFeed::preferredBackend()
{
    static Backend backend = Backend::Ring;
    return backend;
}

FileFeed::Backend& FileFeed::shareBackend()
{
    static Backend backend = Backend::Sync;
    return backend;
}

FileFeed::FileFeed(std::size_t window, Backend backend) : backend_(backend), windowSize_(window)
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
        drop(*entry);
    window_.clear();
}

void FileFeed::drop(Entry& entry)
{
    if (entry.progress)
        reader_->drop(entry);
}

bool FileFeed::start(const platform::NativeString& folderPrefix)
{
    auto listing = std::make_shared<ListedEntries>();
    return listing->start(folderPrefix) && start(std::move(listing));
}

bool FileFeed::start(std::shared_ptr<ListedEntries> listing, std::uint64_t limit)
{
    dropAll();
    if (listing->onShare() && backend_ != shareBackend()) {
        backend_ = shareBackend();
        reader_ = makeReader(backend_);
    }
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
        const platform::EInOutError error = *window_.front()->listed.listingError;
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
        window_.push_back(std::make_unique<Entry>(Entry{std::move(listed), nextSerial_++, nullptr, {}}));
        // Told when the run gets there, after every entry before it.
        if (window_.back()->listed.listingError)
            return;
        if (window_.back()->listed.memo.take == Memo::Take::Known)
            window_.back()->learned.fromMemory = true;
        else
            reader_->begin(listing_, *window_.back());
    }
}

bool FileFeed::next()
{
    if (window_.empty())
        return false;
    drop(*window_.front());
    window_.pop_front();
    fill();
    return standsOnEntry();
}

const platform::NativeString& FileFeed::name() const
{
    return window_.front()->listed.name;
}

std::uint64_t FileFeed::index() const
{
    return window_.front()->listed.index;
}

const Memo& FileFeed::memo() const
{
    return window_.front()->listed.memo;
}

const Learned& FileFeed::learned() const
{
    return window_.front()->learned;
}

FileFeed::Entry& FileFeed::current()
{
    return *window_.front();
}

FileFeed::Step FileFeed::read(std::string_view& bytes)
{
    if (current().learned.fromMemory)
        return Step::Known;
    return reader_->read(current(), bytes);
}

FileFeed::Step FileFeed::finish()
{
    if (current().learned.fromMemory)
        return Step::Known;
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

bool FileFeed::slow() const
{
    return reader_->slow();
}

} // namespace search
