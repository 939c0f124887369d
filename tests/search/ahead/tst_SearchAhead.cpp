// The files of a folder searched on worker threads ahead of the run: every
// entry's outcome in name order whatever the number of workers, errors
// at their entry, older runs give up, and a run that ends while its workers
// are in the middle of files leaves nothing behind.

#include "platform/DirectorySearch.h"
#include "search/ahead/SearchAhead.h"
#include "search/feed/NameOrder.h"
#include "support/AheadRuns.h"
#include "support/CallsOverride.h"
#include "support/CoreFixtures.h"
#include "support/SeamHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

using search::FileFeed;
using search::SearchAhead;
using search::SearchText;
using support::AheadSetup;
using support::kNadel;
using support::TempFolder;
using Backend = FileFeed::Backend;

namespace {

// The folder's entries in name order.
std::vector<platform::NativeString> nameOrder(const TempFolder& dir)
{
    std::vector<platform::NativeString> names;
    platform::DirectorySearch search;
    if (search.start(support::native(dir.prefix()))) {
        do
            names.push_back(search.name());
        while (search.next());
    }
    std::sort(names.begin(), names.end(), search::nameBefore);
    return names;
}

using Holds = std::map<platform::NativeString, bool>; // whether each file holds the text

// An outcome for every entry in name order, none of them an error; only
// hits are named, since the run lists no other.
void expectEveryOutcome(const std::vector<SearchAhead::Outcome>& outcomes, const TempFolder& dir, const Holds& holds)
{
    const std::vector<platform::NativeString> order = nameOrder(dir);
    ASSERT_EQ(outcomes.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(outcomes[i].name, holds.at(order[i]) ? order[i] : platform::NativeString{}) << i;
        EXPECT_EQ(outcomes[i].hit, holds.at(order[i])) << i;
        EXPECT_FALSE(outcomes[i].error) << i;
    }
}

class SearchAheadOn : public ::testing::TestWithParam<AheadSetup> {
protected:
    void SetUp() override
    {
        if (GetParam().backend == Backend::Ring && FileFeed().backend() != Backend::Ring)
            GTEST_SKIP() << "no usable io_uring here";
    }
    void TearDown() override { EXPECT_TRUE(support::workersSettle()); }

    const support::AheadOn setup_{GetParam()};
    support::Wakes wakes_;
};

// Small files and large ones, the text at their start and end or not at all;
// each hit with its piece of the line.
TEST_P(SearchAheadOn, EveryOutcomeInNameOrder)
{
    TempFolder dir;
    Holds holds;
    std::map<platform::NativeString, std::string> pieces;
    for (int i = 0; i < 400; ++i) {
        const std::string name = "f" + std::to_string(i) + ".xml";
        const bool hit = i % 7 == 3;
        const std::string line = "<a>" + std::to_string(i) + (hit ? " Nadel" : "") + "</a>";
        dir.file(name, line + "\n");
        holds[support::native(name)] = hit;
        pieces[support::native(name)] = line;
    }
    for (const std::size_t size : {16 * 1024, 300 * 1024, 3 * 1024 * 1024}) {
        const std::string filler(size, 'x');
        const std::string end = "end" + std::to_string(size) + ".xml";
        const std::string start = "start" + std::to_string(size) + ".xml";
        dir.file(end, filler + "\n  <b>Nadel</b>");
        dir.file(start, "Nadel\n" + filler);
        dir.file("none" + std::to_string(size) + ".xml", filler);
        holds[support::native(end)] = true;
        holds[support::native(start)] = true;
        holds[support::native("none" + std::to_string(size) + ".xml")] = false;
        pieces[support::native(end)] = "<b>Nadel</b>";
        pieces[support::native(start)] = "Nadel";
    }
    dir.file("leer.xml", "");
    holds[support::native("leer.xml")] = false;

    SearchAhead ahead(support::native(dir.prefix()), kNadel, wakes_.wake());
    const std::vector<SearchAhead::Outcome> outcomes = support::takeOutcomes(ahead, wakes_);
    expectEveryOutcome(outcomes, dir, holds);
    for (const SearchAhead::Outcome& outcome : outcomes)
        EXPECT_EQ(outcome.piece, outcome.hit ? pieces.at(outcome.name) : std::string()) << outcome.name.size();
}

// More entries than may wait for the run, which pauses: the workers stop at
// the bound, asleep rather than spinning on the cores the run needs, and go
// on as the run takes, every outcome still in its place.
TEST_P(SearchAheadOn, RunPausesWithTheWorkersAtTheBound)
{
    TempFolder dir;
    Holds holds;
    for (std::size_t i = 0; i < SearchAhead::kAhead + SearchAhead::kAhead / 2; ++i) {
        const std::string name = "f" + std::to_string(i) + ".xml";
        holds[support::native(name)] = i % 97 == 5;
        dir.file(name, i % 97 == 5 ? "Nadel" : "Heu");
    }
    SearchAhead ahead(support::native(dir.prefix()), kNadel, wakes_.wake());
    auto outcomes = support::takeOutcomes(ahead, wakes_, 1);
    // Time for the workers to reach the bound, even under sanitizers.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto before = support::processorTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(support::processorTime() - before, std::chrono::milliseconds(100));
    for (const auto& outcome : support::takeOutcomes(ahead, wakes_))
        outcomes.push_back(outcome);
    expectEveryOutcome(outcomes, dir, holds);
}

TEST_P(SearchAheadOn, EmptyFolderEndsAtOnce)
{
    TempFolder dir;
    SearchAhead ahead(support::native(dir.prefix()), kNadel, wakes_.wake());
    SearchAhead::Outcome outcome;
    EXPECT_EQ(ahead.next(outcome), SearchAhead::Next::End);
    SearchAhead none({}, kNadel, wakes_.wake());
    EXPECT_EQ(none.next(outcome), SearchAhead::Next::End);
}

// A close that fails after a hit: the file counts, and the error comes with
// it; nothing after it is taken.
TEST_P(SearchAheadOn, CloseErrorAfterHitAtItsEntry)
{
    TempFolder dir;
    for (int i = 0; i < 30; ++i)
        dir.file("f" + std::to_string(i) + ".xml", i == 0 ? "kein Treffer" : "Nadel");
    const std::vector<platform::NativeString> order = nameOrder(dir);
    const support::CloseHook failingClose(true);
    SearchAhead ahead(support::native(dir.prefix()), kNadel, wakes_.wake());
    const auto outcomes = support::takeOutcomes(ahead, wakes_, 1);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].name, order[0]);
    EXPECT_EQ(outcomes[0].hit, order[0] != support::native("f0.xml"));
    ASSERT_TRUE(outcomes[0].error);
    EXPECT_EQ(outcomes[0].error->code(), support::closeFailCode());
}

// A newer run makes the older one give up: it reports no more entries,
// whatever its workers had read ahead.
TEST_P(SearchAheadOn, OlderRunsGiveUp)
{
    TempFolder dir;
    for (int i = 0; i < 3000; ++i)
        dir.file("f" + std::to_string(i) + ".xml", "<a>Nadel</a>");
    SearchAhead older(support::native(dir.prefix()), kNadel, wakes_.wake());
    EXPECT_EQ(support::takeOutcomes(older, wakes_, 5).size(), 5u);
    SearchAhead newer(support::native(dir.prefix()), SearchText{"a>", "a>"}, wakes_.wake());
    SearchAhead::Outcome outcome;
    EXPECT_EQ(older.next(outcome), SearchAhead::Next::End);
    const auto outcomes = support::takeOutcomes(newer, wakes_);
    EXPECT_EQ(outcomes.size(), 3000u);
    EXPECT_TRUE(std::all_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o.hit && !o.error; }));
}

// Reads that take their time, counted.
class SlowReads {
public:
    SlowReads()
    {
        support::reads() = 0;
        support::installSlowRead(10);
    }

private:
    support::CallsOverride restore_;
};

// A run given up while its workers are in the middle of large files: they
// stop after the block at hand, and the next run has them all.
TEST_P(SearchAheadOn, GivenUpMidFile)
{
    TempFolder dir;
    for (int i = 0; i < 4; ++i)
        dir.file("gross" + std::to_string(i) + ".xml", std::string(4 * 1024 * 1024, 'x') + "Nadel");
    {
        const SlowReads slow;
        int readBefore = 0;
        {
            SearchAhead ahead(support::native(dir.prefix()), kNadel, wakes_.wake());
            while (support::reads() < 2)
                std::this_thread::yield();
            readBefore = support::reads();
        }
        EXPECT_TRUE(support::workersSettle());
        // One more block a worker at most, of the 4 x 16 blocks there are.
        EXPECT_LE(support::reads().load(), readBefore + int(SearchAhead::workers()));
    }
    SearchAhead again(support::native(dir.prefix()), kNadel, wakes_.wake());
    const auto outcomes = support::takeOutcomes(again, wakes_);
    EXPECT_EQ(outcomes.size(), 4u);
    EXPECT_TRUE(std::all_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o.hit; }));
}

// Opens that take as long as a share's in a folder whose kind does not tell
// (a share mapped as a local drive): the run widens to as many workers as a
// share gets, and still has every outcome in order. Not where the count is
// set, as the setups above set it.
TEST(SearchAheadOnSlowOpens, RunWidens)
{
    const platform::ScopedRestore<std::size_t> byFolder(SearchAhead::workerCount(), 0);
    TempFolder dir;
    Holds holds;
    for (int i = 0; i < 120; ++i) {
        const std::string name = "f" + std::to_string(1000 + i) + ".xml";
        dir.file(name, i % 9 == 0 ? "<a>Nadel</a>\n" : "<a/>\n");
        holds[support::native(name)] = i % 9 == 0;
    }
    support::Wakes wakes;
    {
        support::CallsOverride restore;
        support::installSlowOpen(5);
        SearchAhead ahead(support::native(dir.prefix()), kNadel, wakes.wake());
        expectEveryOutcome(support::takeOutcomes(ahead, wakes), dir, holds);
        const SearchAhead::Reading reading = SearchAhead::newestReading();
        EXPECT_TRUE(reading.share);
        EXPECT_GT(reading.workers, SearchAhead::workers());
    }
    EXPECT_TRUE(support::workersSettle());
    SearchAhead local(support::native(dir.prefix()), kNadel, wakes.wake());
    expectEveryOutcome(support::takeOutcomes(local, wakes), dir, holds);
    EXPECT_FALSE(SearchAhead::newestReading().share);
    EXPECT_EQ(SearchAhead::newestReading().workers, SearchAhead::workers());
}

std::vector<AheadSetup> setups()
{
    std::vector<AheadSetup> all;
    for (const std::size_t workers : {1, 2, 4}) {
#ifndef _WIN32
        all.push_back({Backend::Ring, workers});
#endif
        all.push_back({Backend::Sync, workers});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Setups, SearchAheadOn, ::testing::ValuesIn(setups()),
                         [](const ::testing::TestParamInfo<AheadSetup>& info) {
                             return std::string(info.param.backend == Backend::Ring ? "Ring" : "Sync")
                                 + std::to_string(info.param.workers);
                         });

} // namespace
