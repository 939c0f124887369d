#include "search/feed/FileFeed.h"

#include "platform/IoRing.h"
#include "platform/SysCalls.h"
#include "search/feed/detail/FeedReader.h"

namespace search {

namespace {

// Tests that replace a system call get the plain calls, which go through
// the table; the ring does not.
bool seamReplaced()
{
    const platform::sys::Calls& now = platform::sys::calls();
    const platform::sys::Calls& real = platform::sys::realCalls();
    return now.openAt != real.openAt || now.fstat != real.fstat || now.read != real.read || now.close != real.close;
}

} // namespace

std::unique_ptr<FileFeed::Reader> makeReader(FileFeed::Backend& backend)
{
    if (backend == FileFeed::Backend::Ring && !seamReplaced()) {
        if (platform::IoRing* ring = platform::IoRing::forThisThread())
            return makeRingReader(*ring);
    }
    backend = FileFeed::Backend::Sync;
    return makeSyncReader();
}

// Only a thread whose feeds took the ring can have left something behind:
// the others, those that read a share among them, make none.
int FileFeed::backgroundFd()
{
    platform::IoRing* ring = platform::IoRing::madeForThisThread();
    return ring != nullptr ? ring->eventFd() : -1;
}

void FileFeed::reapBackground()
{
    if (platform::IoRing* ring = platform::IoRing::madeForThisThread()) {
        ring->pump();
        ring->prepareWait();
        ring->pump();
    }
}

bool FileFeed::nothingLeftBehind()
{
    platform::IoRing* ring = platform::IoRing::madeForThisThread();
    return ring == nullptr || ring->inFlight() == 0;
}

} // namespace search
