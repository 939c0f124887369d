#pragma once

// Reading a folder through FileFeed as a worker does, with the ring or with
// plain calls.

#include "platform/DirectorySearch.h"
#include "platform/ScopedRestore.h"
#include "search/feed/FileFeed.h"
#include "search/feed/NameOrder.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>

#include <string>
#include <vector>

namespace support {

// Waits as a worker does, on the descriptor the feed names, and tells the
// feed when that took long.
inline void waitFor(search::FileFeed& feed)
{
    if (feed.prepareWait()) {
        pollfd watch{feed.waitFd(), POLLIN, 0};
        if (::poll(&watch, 1, search::FileFeed::kLongWaitMs) == 0)
            feed.waitedLong();
    }
}

inline search::FileFeed::Step readFile(search::FileFeed& feed, std::string& bytes)
{
    for (;;) {
        std::string_view chunk;
        const search::FileFeed::Step step = feed.read(chunk);
        if (step == search::FileFeed::Step::Bytes)
            bytes.append(chunk);
        else if (step == search::FileFeed::Step::Wait)
            waitFor(feed);
        else
            return step;
    }
}

// The folder's entries in name order.
inline std::vector<std::string> nameOrder(const std::string& folder)
{
    std::vector<std::string> names;
    platform::DirectorySearch search;
    if (search.start(folder + "/")) {
        do
            names.push_back(search.name());
        while (search.next());
    }
    std::sort(names.begin(), names.end(), search::nameBefore);
    return names;
}

// A test run with each backend, skipped for the ring where io_uring cannot
// be used.
class FileFeedOn : public ::testing::TestWithParam<search::FileFeed::Backend> {
protected:
    void SetUp() override
    {
        search::FileFeed probe;
        if (GetParam() == search::FileFeed::Backend::Ring && probe.backend() != search::FileFeed::Backend::Ring)
            GTEST_SKIP() << "no usable io_uring here";
    }

    const platform::ScopedRestore<search::FileFeed::Backend> backend_{search::FileFeed::preferredBackend(), GetParam()};
};

} // namespace support
