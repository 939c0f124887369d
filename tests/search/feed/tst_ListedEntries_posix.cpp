// The entries of one listing, shared by the feeds of several workers as a
// run shares them: every entry taken once, in listing order, none past the
// limit until it is raised.

#include "search/feed/FileFeed.h"
#include "search/feed/ListedEntries.h"
#include "support/CoreFixtures.h"
#include "support/FeedReading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using search::FileFeed;
using Backend = FileFeed::Backend;
using Step = FileFeed::Step;
using support::listingOrder;
using support::randomBytes;
using support::readFile;
using support::TempFolder;

namespace {

using ListedEntriesShared = support::FileFeedOn;

// Feeds that share a listing, as the workers of a run do: every entry is
// taken once, by one of them, each feed's in listing order, whole; none at
// or past the limit until it is raised.
TEST_P(ListedEntriesShared, EveryEntryOnce)
{
    TempFolder dir;
    std::map<std::string, std::string> contents;
    for (int i = 0; i < 150; ++i)
        contents["f" + std::to_string(i) + ".xml"] = "<n>" + std::to_string(i) + "</n>" + randomBytes(i * 997);
    for (const auto& [name, content] : contents)
        dir.file(name, content);
    const std::vector<std::string> order = listingOrder(dir.path());

    auto listing = std::make_shared<search::ListedEntries>();
    ASSERT_TRUE(listing->start(dir.prefix()));
    FileFeed first(8);
    FileFeed second(8);
    std::uint64_t limit = 40;
    bool firstStands = first.start(listing, limit);
    bool secondStands = second.start(listing, limit);
    std::map<std::uint64_t, std::string> taken;
    const auto takeOne = [&](FileFeed& feed, bool& stands, std::uint64_t& last) {
        EXPECT_LT(feed.index(), limit);
        EXPECT_TRUE(last == UINT64_MAX || feed.index() > last) << "out of listing order";
        last = feed.index();
        std::string bytes;
        EXPECT_EQ(readFile(feed, bytes), Step::End);
        EXPECT_TRUE(taken.emplace(feed.index(), feed.name()).second) << feed.name() << " taken twice";
        EXPECT_TRUE(bytes == contents[feed.name()]) << feed.name();
        feed.setLimit(limit);
        stands = feed.next();
    };
    std::uint64_t lastFirst = UINT64_MAX;
    std::uint64_t lastSecond = UINT64_MAX;
    while (taken.size() < order.size()) {
        if (!firstStands && !secondStands) {
            // Both at the limit: raised, as when the run has taken more.
            ASSERT_FALSE(listing->count().has_value());
            limit += 40;
            firstStands = first.start(listing, limit);
            secondStands = second.start(listing, limit);
            continue;
        }
        if (firstStands)
            takeOne(first, firstStands, lastFirst);
        if (secondStands)
            takeOne(second, secondStands, lastSecond);
    }
    EXPECT_FALSE(first.next());
    EXPECT_FALSE(second.next());
    ASSERT_EQ(listing->count(), std::optional<std::uint64_t>(order.size()));
    for (const auto& [index, name] : taken)
        EXPECT_EQ(name, order.at(index));
}

INSTANTIATE_TEST_SUITE_P(Backends, ListedEntriesShared, ::testing::Values(Backend::Ring, Backend::Sync),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return info.param == Backend::Ring ? "Ring" : "Sync";
                         });

} // namespace
