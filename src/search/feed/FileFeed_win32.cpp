#include "search/feed/FileFeed.h"

#include "search/feed/detail/FeedReader.h"

namespace search {

// Plain calls on Windows; overlapped reads would take the shape of the ring.
std::unique_ptr<FileFeed::Reader> makeReader(FileFeed::Backend& backend)
{
    backend = FileFeed::Backend::Sync;
    return makeSyncReader();
}

int FileFeed::backgroundFd()
{
    return -1;
}

void FileFeed::reapBackground()
{
}

bool FileFeed::nothingLeftBehind()
{
    return true;
}

} // namespace search
