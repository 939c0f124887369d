/*
 * Checks the folder functions on POSIX against real temporary folders: entering, listing, asking
 * for the current folder, and building paths. The functions hand over to each other here, since a
 * folder entered with changeDirectory is what currentDirectory then reports, and a started search
 * is what a text file is opened from. The current folder belongs to the whole process, so the
 * tests that move it hold a KeepCurrentFolder.
 */
#include "platform/DirectorySearch.h"
#include "platform/Folders.h"
#include "platform/TextFile.h"
#include "support/CoreFixtures.h"
#include "support/DeepFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <unistd.h>

using support::DeepFolder;
using support::KeepCurrentFolder;
using support::readAll;
using support::TempFolder;

namespace {

// Below PATH_MAX a folder is still listed, read, entered and shown.
TEST(Folders, DeeperThanPathMax)
{
    const KeepCurrentFolder keep;
    TempFolder dir;
    const DeepFolder deep(dir.path());
    // No single system call takes a path this long; it fails with ENAMETOOLONG. The calls below
    // can succeed only if the layer gets there in shorter steps.
    ASSERT_GT(deep.path().size(), std::size_t(PATH_MAX));
    ASSERT_TRUE(deep.file("a.xml", "<nadel/>"));
    ASSERT_TRUE(deep.folder("unten"));

    platform::DirectorySearch search;
    ASSERT_TRUE(search.start(deep.path() + "/"));
    EXPECT_EQ(search.name(), "a.xml");
    platform::TextFile file;
    ASSERT_TRUE(file.open(search));
    EXPECT_EQ(readAll(file, 64), "<nadel/>");
    file.close();
    // The folder "unten" lies beside a.xml, so a false here also shows that the search passes over
    // subfolders.
    EXPECT_FALSE(search.next());

    EXPECT_EQ(platform::subfolderNames(deep.path()), std::vector<std::string>{"unten"});
    EXPECT_EQ(platform::changeDirectory(deep.path() + "/unten"), deep.path() + "/unten");
    EXPECT_EQ(platform::currentDirectory(), deep.path() + "/unten");
    EXPECT_EQ(platform::changeDirectory(deep.path()), deep.path());
}

TEST(Folders, EnteringWhatIsNoFolderThrowsAndStays)
{
    const KeepCurrentFolder keep;
    TempFolder dir;
    dir.file("a.xml", "");
    ASSERT_EQ(platform::changeDirectory(dir.path()), dir.path());
    support::expectInOutError([&] { platform::changeDirectory(dir.at("fehlt")); }, platform::kFileNotFound,
                              "Datei nicht gefunden");
    support::expectInOutError([&] { platform::changeDirectory(dir.at("a.xml")); }, platform::kInvalidName,
                              "Ungültiger Dateiname");
    EXPECT_EQ(platform::currentDirectory(), dir.path());
}

// A removed current folder cannot be determined: no path, rather than a wrong one.
TEST(Folders, RemovedCurrentFolderHasNoPath)
{
    const KeepCurrentFolder keep;
    TempFolder dir;
    dir.folder("weg");
    // The raw calls bypass the layer, which therefore has to notice the loss by itself.
    ASSERT_EQ(::chdir(dir.at("weg").c_str()), 0);
    ASSERT_EQ(::rmdir(dir.at("weg").c_str()), 0);
    EXPECT_EQ(platform::currentDirectory(), "");
    platform::DirectorySearch search;
    // An empty prefix means the current folder, so there is nothing to list once that is gone.
    EXPECT_FALSE(search.start(""));
}

// One '/' after the folder, none more at the root.
TEST(Folders, PrefixPathsAndTheWayDown)
{
    EXPECT_EQ(platform::folderPrefixOf("/a/b"), "/a/b/");
    EXPECT_EQ(platform::folderPrefixOf("/"), "/");
    EXPECT_EQ(platform::folderPrefixOf(""), "");
    EXPECT_EQ(platform::pathIn("/a", "b"), "/a/b");
    EXPECT_EQ(platform::pathIn("/", "b"), "/b");

    using Steps = std::vector<std::pair<std::string, std::string>>;
    // Each step pairs the full path with its last name; the root is its own name. The byte \xff is
    // not valid UTF-8 and has to come through unchanged.
    const struct {
        std::string path;
        Steps steps;
    } cases[] = {
        {"/", {{"/", "/"}}},
        {"/a", {{"/", "/"}, {"/a", "a"}}},
        {"/a/b c/\xff", {{"/", "/"}, {"/a", "a"}, {"/a/b c", "b c"}, {"/a/b c/\xff", "\xff"}}},
    };
    for (const auto& c : cases) {
        Steps steps;
        for (const platform::FolderOnPath& folder : platform::foldersDownTo(c.path))
            steps.emplace_back(folder.path, folder.name);
        EXPECT_EQ(steps, c.steps) << c.path;
    }
}

} // namespace
