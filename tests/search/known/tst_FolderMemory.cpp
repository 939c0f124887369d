#include "search/known/FolderMemory.h"
#include "search/known/detail/Folder.h"
#include "support/AheadRuns.h"
#include "support/CallsOverride.h"
#include "support/CoreFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

using search::FolderMemory;
using search::SearchAhead;
using search::SearchText;
using support::TempFolder;

namespace {

// Runs over one folder, as keystrokes make them, with one memory.
class Typing {
public:
    explicit Typing(std::string prefix) : prefix_(std::move(prefix)) {}

    // The names found, in order; a run given up after `most` outcomes.
    std::vector<std::string> run(const std::string& text, std::size_t most = SIZE_MAX)
    {
        SearchAhead ahead(support::native(prefix_), {text, text}, wakes_.wake(), &memory_);
        std::vector<std::string> found;
        for (const SearchAhead::Outcome& outcome : support::takeOutcomes(ahead, wakes_, most)) {
            EXPECT_FALSE(outcome.error) << outcome.error->message();
            if (outcome.hit)
                found.push_back(support::utf8(outcome.name));
        }
        return found;
    }

private:
    std::string prefix_;
    FolderMemory memory_;
    support::Wakes wakes_;
};

#ifndef _WIN32
// Counts the files the workers open (with plain calls, which go through the
// table of calls).
class Opens {
public:
    Opens()
    {
        count() = 0;
        platform::sys::calls().openAt = [](int folder, const char* path, int flags) {
            ++count();
            return platform::sys::realCalls().openAt(folder, path, flags);
        };
    }
    int taken() const { return count().exchange(0); }

private:
    static std::atomic<int>& count()
    {
        static std::atomic<int> opened{0};
        return opened;
    }
    support::CallsOverride restore_;
};
#endif

} // namespace

// A text given up for a newer one takes its results along: the newer one,
// given its place, knows nothing yet, not even after a run that took none.
TEST(FolderMemory, TextGivenUpTakesItsResultsAlong)
{
    TempFolder dir;
    dir.file("a.xml", "<a>Heu</a>\n");
    Typing typing(dir.prefix());
    EXPECT_EQ(typing.run("Heu"), std::vector<std::string>{"a.xml"});
    for (std::size_t i = 1; i < FolderMemory::kTexts; ++i)
        EXPECT_EQ(typing.run("x" + std::to_string(i)), std::vector<std::string>{});
    typing.run("Nadel", 0);
    EXPECT_EQ(typing.run("Nadel"), std::vector<std::string>{});
    EXPECT_EQ(typing.run("Heu"), std::vector<std::string>{"a.xml"});
}

// A first run in a folder given up before it read anything leaves no
// listing behind: the next one lists the folder.
TEST(FolderMemory, RunGivenUpAtOnceLeavesNoListing)
{
    TempFolder dir;
    for (const char* name : {"a.xml", "b.xml", "c.xml"})
        dir.file(name, "<a>Nadel</a>\n");
    // Whether a worker takes before the run gives up is up to the threads.
    for (int i = 0; i < 20; ++i) {
        Typing typing(dir.prefix());
        typing.run("Nadel", 0);
        EXPECT_EQ(typing.run("Nadel").size(), 3U);
    }
}

// What runs given up early found counts for the entries they took, and no
// further.
TEST(FolderMemory, RunsGivenUpEarlyTellWhatTheyTook)
{
    TempFolder dir;
    std::vector<std::string> all;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "f" + std::to_string(100 + i) + ".xml";
        dir.file(name, i % 3 == 0 ? "<a>Nadel</a>\n" : "<a>Nade</a>\n");
    }
    Typing typing(dir.prefix());
    const std::vector<std::string> withNade = typing.run("Nade");
    typing.run("Nadel", 5);
    typing.run("Nadelx", 9);
    const std::vector<std::string> withNadel = typing.run("Nadel");
    EXPECT_EQ(withNadel.size(), 14U);
    EXPECT_EQ(typing.run("Nadelx"), std::vector<std::string>{});
    EXPECT_EQ(typing.run("Nade"), withNade);
    EXPECT_EQ(typing.run("Nadel"), withNadel);
}

#ifndef _WIN32
// Runs given up before the folder was listed to its end still tell what
// they took: the next run opens none of the files they found without the
// text it narrows.
TEST(FolderMemory, KnowsWhatRunsGivenUpBeforeTheListingsEndTook)
{
    TempFolder dir;
    constexpr int kFiles = 3000;
    for (int i = 0; i < kFiles; ++i)
        dir.file("f" + std::to_string(10000 + i) + ".xml", i % 100 == 0 ? "<a>Nadel</a>\n" : "<a>Heu</a>\n");
    Typing typing(dir.prefix());
    typing.run("Nadel", 1500);
    const Opens opens;
    EXPECT_EQ(typing.run("Nadelx"), std::vector<std::string>{});
    EXPECT_LT(opens.taken(), kFiles - 1000);
    EXPECT_EQ(typing.run("Nadelxy"), std::vector<std::string>{});
    EXPECT_EQ(opens.taken(), 0);
}

// The path names another folder now, one whose changes the watch on the
// first never told: its entries are read, though they have the same names.
TEST(FolderMemory, PathNamingAnotherFolder)
{
    TempFolder dir;
    dir.folder("eins");
    dir.folder("zwei");
    dir.file("eins/a.xml", "<a>Nadel</a>\n");
    dir.file("zwei/a.xml", "<a>Faden</a>\n");
    ASSERT_EQ(::symlink("eins", dir.at("hier").c_str()), 0);
    Typing typing(dir.at("hier/"));
    EXPECT_EQ(typing.run("Nadel"), std::vector<std::string>{"a.xml"});
    EXPECT_EQ(typing.run("Nadel"), std::vector<std::string>{"a.xml"});
    ASSERT_EQ(::symlink("zwei", dir.at("neu").c_str()), 0);
    ASSERT_EQ(::rename(dir.at("neu").c_str(), dir.at("hier").c_str()), 0);
    EXPECT_EQ(typing.run("Nadel"), std::vector<std::string>{});
}
#endif

// The hits' pieces stay within their bound: the least recently used text's
// go first, and a text whose pieces alone fill it keeps no more.
TEST(FolderMemory, PiecesWithinTheirBound)
{
    search::FolderState folder;
    folder.texts[0] = {SearchText{"alt", "alt"}, 1};
    folder.texts[1] = {SearchText{"neu", "neu"}, 2};
    const std::string mebibyte(1 << 20, 'x');
    const std::size_t fit = FolderMemory::kPieceBytes / (1 << 20) - 1;
    for (std::uint32_t id = 0; id < fit; ++id)
        folder.keepPiece(0, id, mebibyte);
    EXPECT_EQ(folder.pieces[0].size(), fit);
    folder.keepPiece(1, 0, mebibyte);
    folder.keepPiece(1, 1, mebibyte);
    EXPECT_TRUE(folder.pieces[0].empty());
    EXPECT_EQ(folder.pieces[1].size(), 2U);
    for (std::uint32_t id = 2; id < 2 * fit; ++id)
        folder.keepPiece(1, id, mebibyte);
    EXPECT_LE(folder.allPieceBytes, FolderMemory::kPieceBytes);
    EXPECT_EQ(folder.pieces[1].size(), fit);
    folder.dropPieces(1);
    EXPECT_EQ(folder.allPieceBytes, 0U);
}
