// Runs searched ahead on a misbehaving file system (faultfs): a stalled open
// or read holds a worker, never the run; a listing that fails partway is
// told in its place; nothing is left open once the workers are done.

#include "search/ahead/SearchAhead.h"
#include "support/AheadRuns.h"
#include "support/CoreFixtures.h"
#include "support/Descriptors.h"
#include "support/FaultFsMount.h"

#include <atomic>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using search::FileFeed;
using search::SearchAhead;
using support::AheadSetup;
using support::kNadel;
using support::TempFolder;
using Backend = FileFeed::Backend;

namespace {

class SearchAheadOnFuse : public ::testing::TestWithParam<AheadSetup> {
protected:
    void SetUp() override
    {
        if (GetParam().backend == Backend::Ring && FileFeed().backend() != Backend::Ring)
            GTEST_SKIP() << "no usable io_uring here";
    }

    const support::AheadOn setup_{GetParam()};
    // The ring, where a setup asks for it, on FUSE too, where it stalls as
    // on a disk that hangs; the program reads a share with plain calls.
    platform::ScopedRestore<Backend> shareBackend_{FileFeed::shareBackend(), GetParam().backend};
    support::Wakes wakes_;
};

// Every entry before the failing listing, then its error in its place.
TEST_P(SearchAheadOnFuse, ListingErrorInItsPlace)
{
    TempFolder dir;
    for (int i = 0; i < 300; ++i)
        dir.file("f" + std::to_string(1000 + i) + ".xml", "<a>Nadel</a>");
    FAULTFS_MOUNT_OR_SKIP(fs, dir.path(), "readdir-error EIO 200\n");
    {
        SearchAhead ahead(fs.mountPoint() + "/", kNadel, wakes_.wake());
        const auto outcomes = support::takeOutcomes(ahead, wakes_);
        ASSERT_EQ(outcomes.size(), 201u);
        for (std::size_t i = 0; i < 200; ++i)
            EXPECT_TRUE(outcomes[i].hit && !outcomes[i].error) << outcomes[i].name;
        ASSERT_TRUE(outcomes[200].error);
        EXPECT_EQ(outcomes[200].error->code(), 5);
    }
    EXPECT_TRUE(support::workersSettle());
}

// A size the file system reports too small, renewed once a read went past it
// or never: read to its end all the same, as the program reads a share.
TEST_P(SearchAheadOnFuse, StaleSizeReadToTheEnd)
{
    const platform::ScopedRestore plainOnShare(FileFeed::shareBackend(), Backend::Sync);
    for (const char* rules : {"stale-size a.xml 16\n", "stale-size a.xml 16 always\n"}) {
        TempFolder dir;
        dir.file("a.xml", std::string(600 * 1024, 'x') + "Nadel");
        FAULTFS_MOUNT_OR_SKIP(fs, dir.path(), rules);
        {
            SearchAhead ahead(fs.mountPoint() + "/", kNadel, wakes_.wake());
            const auto outcomes = support::takeOutcomes(ahead, wakes_);
            ASSERT_EQ(outcomes.size(), 1u) << rules;
            EXPECT_TRUE(outcomes[0].hit) << rules;
        }
        EXPECT_TRUE(support::workersSettle());
    }
}

// An open that hangs on one file holds back that entry only; the folder is
// changed meanwhile, and the run over the other folder ends long before the
// stall does, whichever worker it held. Once the stall is over, what was
// opened for the run that gave up is closed.
TEST_P(SearchAheadOnFuse, FolderChangeDuringStalledOpen)
{
    TempFolder dir;
    dir.file("a.xml", "Nadel");
    dir.file("b.xml", "Nadel");
    TempFolder other;
    for (int i = 0; i < 50; ++i)
        other.file("o" + std::to_string(i) + ".xml", "Nadel");
    FAULTFS_MOUNT_OR_SKIP(fs, dir.path(), "open-delay * 4000\n");
    const auto start = std::chrono::steady_clock::now();
    {
        SearchAhead stalled(fs.mountPoint() + "/", kNadel, wakes_.wake());
        SearchAhead::Outcome outcome;
        EXPECT_EQ(stalled.next(outcome), SearchAhead::Next::Wait);
        ASSERT_TRUE(fs.waitForLogPrefix("delay open"));
        SearchAhead moved(other.prefix(), kNadel, wakes_.wake());
        EXPECT_EQ(support::takeOutcomes(moved, wakes_).size(), 50u);
        EXPECT_EQ(stalled.next(outcome), SearchAhead::Next::End);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
    EXPECT_TRUE(support::workersSettle(std::chrono::seconds(30)));
    // The stalled opens end; the workers reap what their rings still had in
    // flight while idle, and close it. The file system hears of the close
    // last: a file it answered may not be open in the process yet.
    ASSERT_TRUE(fs.waitForLog([](const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            // "delay open /a.xml 4000" is closed by "release /a.xml".
            if (line.starts_with("delay open ")) {
                const std::string closed = "release " + line.substr(11, line.rfind(' ') - 11);
                if (std::find(lines.begin(), lines.end(), closed) == lines.end())
                    return false;
            }
        }
        return true;
    }));
    EXPECT_EQ(support::openBelow(fs.mountPoint()), 0);
}

// A FIFO that a writer holds open, put in place of a file the listing
// called a regular one before a worker gets to it: its read would wait for
// the writer for ever; it is passed over, and the run ends.
TEST_P(SearchAheadOnFuse, FifoPutInPlaceIsPassedOver)
{
    TempFolder dir;
    const std::size_t count = SearchAhead::kAhead + 100;
    for (std::size_t i = 0; i < count; ++i)
        dir.file("f" + std::to_string(10000 + i) + ".xml", "<a>Nadel</a>");
    // faultfs lists in byte order: this one lies past the outcomes the
    // workers may hold before the run takes any.
    const std::size_t lateAt = SearchAhead::kAhead + 50;
    const std::string late = "f" + std::to_string(10000 + lateAt) + ".xml";
    FAULTFS_MOUNT_OR_SKIP(fs, dir.path(), "");
    {
        SearchAhead ahead(fs.mountPoint() + "/", kNadel, wakes_.wake());
        ASSERT_EQ(::unlink(dir.at(late).c_str()), 0);
        ASSERT_EQ(::mkfifo(dir.at(late).c_str(), 0600), 0);
        // Read and write, so that the open waits for no reader.
        const int writer = ::open((fs.mountPoint() + "/" + late).c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        const auto outcomes = support::takeOutcomes(ahead, wakes_);
        ::close(writer);
        ASSERT_EQ(outcomes.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_FALSE(outcomes[i].error) << outcomes[i].name;
            EXPECT_EQ(outcomes[i].hit, i != lateAt) << i;
        }
    }
    EXPECT_TRUE(support::workersSettle());
}

// Reads that each take long: a run given up in the middle returns at once,
// and its workers stop after the read at hand.
TEST_P(SearchAheadOnFuse, GivenUpDuringSlowReads)
{
    TempFolder dir;
    for (int i = 0; i < 4; ++i)
        dir.file("f" + std::to_string(i) + ".xml", std::string(2 * 1024 * 1024, 'x') + "Nadel");
    FAULTFS_MOUNT_OR_SKIP(fs, dir.path(), "read-delay * 300\n");
    const auto start = std::chrono::steady_clock::now();
    {
        SearchAhead ahead(fs.mountPoint() + "/", kNadel, wakes_.wake());
        SearchAhead::Outcome outcome;
        EXPECT_EQ(ahead.next(outcome), SearchAhead::Next::Wait);
        ASSERT_TRUE(fs.waitForLogPrefix("delay read"));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_TRUE(support::workersSettle(std::chrono::seconds(30)));
}

// A run given up while it waited for an outcome is not woken by the
// outcome a worker publishes once its stalled read returns: by then the
// program may have left its event loop and destroyed what wakes it.
TEST_P(SearchAheadOnFuse, GivenUpWhileWaitingNotWokenLater)
{
    TempFolder dir;
    for (int i = 0; i < 3; ++i)
        dir.file("f" + std::to_string(i) + ".xml", "<a>Nadel</a>\n");
    FAULTFS_MOUNT_OR_SKIP(fs, dir.path(), "read-delay * 300\n");
    auto givenUp = std::make_shared<std::atomic<bool>>(false);
    auto lateWakes = std::make_shared<std::atomic<int>>(0);
    {
        SearchAhead ahead(fs.mountPoint() + "/", kNadel, [givenUp, lateWakes] {
            if (*givenUp)
                ++*lateWakes;
        });
        SearchAhead::Outcome outcome;
        ASSERT_TRUE(fs.waitForLogPrefix("delay read"));
        ASSERT_EQ(ahead.next(outcome), SearchAhead::Next::Wait);
        ASSERT_TRUE(ahead.prepareWait());
        *givenUp = true;
    }
    EXPECT_TRUE(support::workersSettle(std::chrono::seconds(30)));
    EXPECT_EQ(*lateWakes, 0);
}

// A folder on a share (FUSE, each call 2 ms late): many workers read with
// plain calls, every outcome comes in name order, and nothing is left
// open. Given up with dozens of requests in flight, the run ends at once;
// what the workers still had open is closed once their calls return.
TEST(SearchAheadOnShare, ManyRequestsInFlight)
{
    const platform::ScopedRestore<std::size_t> byFolder(SearchAhead::workerCount(), 0);
    TempFolder dir;
    std::vector<bool> holds;
    for (int i = 0; i < 300; ++i) {
        dir.file("f" + std::to_string(1000 + i) + ".xml", i % 7 == 3 ? "<a>Nadel</a>\n" : "<a>Heu</a>\n");
        holds.push_back(i % 7 == 3);
    }
    FAULTFS_MOUNT_OR_SKIP(fs, dir.path(), "latency 2000\n");
    support::Wakes wakes;
    {
        SearchAhead ahead(fs.mountPoint() + "/", kNadel, wakes.wake());
        const auto outcomes = support::takeOutcomes(ahead, wakes);
        ASSERT_EQ(outcomes.size(), holds.size());
        // faultfs lists names in byte order.
        for (std::size_t i = 0; i < holds.size(); ++i) {
            EXPECT_EQ(outcomes[i].hit, holds[i]) << i;
            EXPECT_FALSE(outcomes[i].error) << i;
        }
        EXPECT_TRUE(SearchAhead::newestReading().share);
        EXPECT_GT(SearchAhead::newestReading().workers, SearchAhead::workers());
    }
    EXPECT_TRUE(support::workersSettle());
    EXPECT_EQ(support::openBelow(fs.mountPoint()), 0);
    {
        SearchAhead ahead(fs.mountPoint() + "/", kNadel, wakes.wake());
        ASSERT_EQ(support::takeOutcomes(ahead, wakes, 1).size(), 1u);
    }
    EXPECT_TRUE(support::workersSettle());
    EXPECT_EQ(support::openBelow(fs.mountPoint()), 0);
}

std::vector<AheadSetup> setups()
{
    return {{Backend::Ring, 1}, {Backend::Ring, 2}, {Backend::Sync, 1}, {Backend::Sync, 2}};
}

INSTANTIATE_TEST_SUITE_P(Setups, SearchAheadOnFuse, ::testing::ValuesIn(setups()),
                         [](const ::testing::TestParamInfo<AheadSetup>& info) {
                             return std::string(info.param.backend == Backend::Ring ? "Ring" : "Sync")
                                 + std::to_string(info.param.workers);
                         });

} // namespace
