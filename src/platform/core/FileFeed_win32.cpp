#include "platform/core/FileFeed.h"

#include "platform/core/FileFeedReader.h"

namespace platform {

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

} // namespace platform
