// The entries of one listing, shared by the feeds of several workers as a
// run shares them: every entry taken once, in name order once that order is
// known, none past the limit until it is raised; while the folder is still
// read, the entries read so far go out as they come.

#include "search/feed/FileFeed.h"
#include "search/feed/ListedEntries.h"
#include "support/CoreFixtures.h"
#include "support/FaultFsMount.h"
#include "support/FeedReading.h"
#include "support/NameOrderCases.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using search::FileFeed;
using search::ListedEntries;
using Backend = FileFeed::Backend;
using Step = FileFeed::Step;
using support::nameOrder;
using support::randomBytes;
using support::readFile;
using support::TempFolder;

namespace {

// The *.xml names as the folder itself gives them.
std::vector<std::string> readdirOrder(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 4 && name.substr(name.size() - 4) == ".xml")
                names.push_back(name);
        }
        ::closedir(d);
    }
    return names;
}

// Every entry of a listing through one feed, by name.
std::vector<std::string> takeAll(const std::string& prefix)
{
    std::vector<std::string> names;
    FileFeed feed;
    for (bool stands = feed.start(prefix); stands; stands = feed.next())
        names.push_back(feed.name());
    return names;
}

using ListedEntriesShared = support::FileFeedOn;

// Feeds that share a listing, as the workers of a run do: every entry is
// taken once, by one of them, each feed's in name order, whole; none at or
// past the limit until it is raised.
TEST_P(ListedEntriesShared, EveryEntryOnce)
{
    TempFolder dir;
    std::map<std::string, std::string> contents;
    for (int i = 0; i < 150; ++i)
        contents["f" + std::to_string(i) + ".xml"] = "<n>" + std::to_string(i) + "</n>" + randomBytes(i * 997);
    for (const auto& [name, content] : contents)
        dir.file(name, content);
    const std::vector<std::string> order = nameOrder(dir.path());
    std::map<std::string, std::uint64_t> placeOf;
    for (std::size_t i = 0; i < order.size(); ++i)
        placeOf[order[i]] = i;

    auto listing = std::make_shared<ListedEntries>();
    ASSERT_TRUE(listing->start(dir.prefix()));
    FileFeed first(8);
    FileFeed second(8);
    std::uint64_t limit = 40;
    bool firstStands = first.start(listing, limit);
    bool secondStands = second.start(listing, limit);
    std::map<std::uint64_t, std::string> taken;
    const auto takeOne = [&](FileFeed& feed, bool& stands, std::uint64_t& last) {
        const std::uint64_t place = placeOf.at(feed.name());
        EXPECT_LT(place, limit);
        EXPECT_TRUE(last == UINT64_MAX || place > last) << "out of name order";
        last = place;
        EXPECT_EQ(listing->indexAt(place), std::optional(feed.index()));
        std::string bytes;
        EXPECT_EQ(readFile(feed, bytes), Step::End);
        EXPECT_TRUE(taken.emplace(place, feed.name()).second) << feed.name() << " taken twice";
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
}

INSTANTIATE_TEST_SUITE_P(Backends, ListedEntriesShared, ::testing::Values(Backend::Ring, Backend::Sync),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return info.param == Backend::Ring ? "Ring" : "Sync";
                         });

// A real folder whose own order (as created, and as the file system hashes
// its names) is not name order: the entries come in name order, by the
// table of names written down in that order.
TEST(ListedEntriesOrder, NameOrderOfARealFolder)
{
    TempFolder dir;
    std::vector<std::string> expected;
    for (const support::OrderedName& name : support::namesInOrder())
        expected.push_back(name.bytes);
    std::vector<std::string> created = expected;
    std::shuffle(created.begin(), created.end(), std::mt19937(3));
    for (const std::string& name : created)
        dir.file(name, "<a/>");
    ASSERT_NE(readdirOrder(dir.path()), expected) << "the folder gives name order by itself";

    EXPECT_EQ(takeAll(dir.prefix()), expected);
}

// While one thread reads a slow folder (each call 2 ms, as on a share),
// another takes the entries read so far at once, in the order they were
// read; once the order is known, the rest come in name order, every entry
// once, and indexAt() places each.
TEST(ListedEntriesOrder, EntriesGoOutWhileTheFolderIsRead)
{
    TempFolder dir;
    // faultfs lists names in byte order: every "F" before every "f".
    for (int i = 0; i < 2000; ++i)
        dir.file((i % 2 != 0 ? "F" : "f") + std::to_string(1000 + i) + ".xml", "<a/>");
    FAULTFS_MOUNT_OR_SKIP(fs, dir.path(), "latency 2000\n");
    const std::vector<std::string> order = nameOrder(fs.mountPoint());
    ASSERT_EQ(order.size(), 2000u);

    ListedEntries listing;
    ASSERT_TRUE(listing.start(fs.mountPoint() + "/"));
    std::vector<ListedEntries::Entry> rest;
    std::thread reader([&] { listing.take(UINT64_MAX, 1, rest); });
    std::vector<ListedEntries::Entry> early;
    while (!listing.indexAt(0)) {
        if (listing.take(UINT64_MAX, 16, early, false) == 0)
            std::this_thread::yield();
    }
    reader.join();
    ASSERT_FALSE(early.empty()) << "nothing went out while the folder was read";
    EXPECT_EQ(early[0].index, 0u);
    EXPECT_EQ(early[0].name, "F1001.xml");

    const std::size_t ordered = rest.size();
    while (listing.take(UINT64_MAX, 16, rest) > 0) {}
    std::map<std::uint64_t, std::string> byIndex;
    for (const auto& taken : {early, rest}) {
        for (const ListedEntries::Entry& entry : taken) {
            EXPECT_FALSE(entry.listingError);
            EXPECT_TRUE(byIndex.emplace(entry.index, entry.name).second) << entry.name << " taken twice";
        }
    }
    ASSERT_EQ(byIndex.size(), order.size());
    for (std::size_t i = ordered; i + 1 < rest.size(); ++i)
        EXPECT_LT(std::find(order.begin(), order.end(), rest[i].name),
                  std::find(order.begin(), order.end(), rest[i + 1].name));
    for (std::size_t place = 0; place < order.size(); ++place)
        EXPECT_EQ(byIndex.at(listing.indexAt(place).value()), order[place]) << place;
    EXPECT_EQ(listing.count(), std::optional<std::uint64_t>(2000));
}

// A listing that fails partway: what was read comes in name order, the
// error last, in a place of its own.
TEST(ListedEntriesOrder, FailingListingSortedAsFarAsRead)
{
    TempFolder dir;
    for (int i = 299; i >= 0; --i)
        dir.file("f" + std::to_string(1000 + i) + ".xml", "<a/>");
    FAULTFS_MOUNT_OR_SKIP(fs, dir.path(), "readdir-error EIO 200\n");
    ListedEntries listing;
    ASSERT_TRUE(listing.start(fs.mountPoint() + "/"));
    std::vector<ListedEntries::Entry> taken;
    while (listing.take(UINT64_MAX, 7, taken) > 0) {}
    ASSERT_EQ(taken.size(), 201u);
    // faultfs lists names in byte order: the first 200 were read.
    for (std::size_t i = 0; i < 200; ++i) {
        EXPECT_EQ(taken[i].name, "f" + std::to_string(1000 + i) + ".xml");
        EXPECT_FALSE(taken[i].listingError);
    }
    ASSERT_TRUE(taken.back().listingError);
    EXPECT_EQ(taken.back().listingError->code(), EIO);
    EXPECT_EQ(taken.back().index, 200u);
    EXPECT_EQ(listing.indexAt(200), std::optional<std::uint64_t>(200));
    EXPECT_EQ(listing.count(), std::optional<std::uint64_t>(201));
}

// A listing closed while it is read: nothing more goes out, and a thread
// waiting for entries returns.
TEST(ListedEntriesOrder, ClosedWhileRead)
{
    TempFolder dir;
    for (int i = 0; i < 2000; ++i)
        dir.file("f" + std::to_string(1000 + i) + ".xml", "<a/>");
    FAULTFS_MOUNT_OR_SKIP(fs, dir.path(), "latency 2000\n");
    ListedEntries listing;
    ASSERT_TRUE(listing.start(fs.mountPoint() + "/"));
    std::vector<ListedEntries::Entry> read;
    std::thread reader([&] { listing.take(UINT64_MAX, 1, read); });
    std::vector<ListedEntries::Entry> got;
    while (listing.take(UINT64_MAX, 1, got, false) == 0)
        std::this_thread::yield();
    std::thread waiter([&] {
        std::vector<ListedEntries::Entry> more;
        while (listing.take(UINT64_MAX, 1000, more) > 0) {}
    });
    listing.close();
    waiter.join();
    reader.join();
    EXPECT_TRUE(read.empty());
    EXPECT_TRUE(listing.closed());
    EXPECT_EQ(listing.take(UINT64_MAX, 1, got), 0u);
}

} // namespace
