/*
 * Runs the folder functions of platform against the real Windows file system and compares the
 * exact strings they return. Tests that enter folders hold a KeepCurrentFolder, because the
 * current folder belongs to the whole process and would carry over into later tests. Files and
 * folders are made below a Win32Folder, except in the drive root test, which puts one file into
 * the root and deletes it itself.
 */
#include "platform/core/DirectorySearch.h"
#include "platform/core/Folders.h"
#include "platform/core/TextFile.h"
#include "support/CoreFixtures.h"
#include "support/Win32Fixtures.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using support::Win32Folder;

namespace {

// Keeps the process's current folder for one test.
class KeepCurrentFolder {
public:
    KeepCurrentFolder() : saved_(platform::currentDirectory()) {}
    // Restores with the Win32 call, which reports failure by its return value;
    // platform::changeDirectory throws, and an exception must not leave a destructor.
    ~KeepCurrentFolder() { ::SetCurrentDirectoryA(saved_.c_str()); }

private:
    std::string saved_;
};

std::string withoutSeparator(const std::string& prefix)
{
    return prefix.substr(0, prefix.size() - 1);
}

TEST(Folders, EnterAndReportAsTheSystemSpellsIt)
{
    const KeepCurrentFolder keep;
    Win32Folder dir;
    const std::string folder = withoutSeparator(dir.prefix());
    ASSERT_TRUE(::CreateDirectoryA(dir.at("Unten").c_str(), nullptr));

    EXPECT_EQ(platform::changeDirectory(dir.at("Unten") + "\\"), dir.at("Unten"));
    EXPECT_EQ(platform::currentDirectory(), dir.at("Unten"));
    // The ".." is resolved, so the parent is reported and not the path as typed. The next call
    // depends on this one: the bare name "Unten" is looked up in the folder entered here.
    EXPECT_EQ(platform::changeDirectory(dir.at("Unten") + "\\.."), folder);
    EXPECT_EQ(platform::changeDirectory("Unten"), dir.at("Unten"));
}

// The system's code picks the message; nothing moves.
TEST(Folders, EnteringWhatIsNoFolderThrowsAndStays)
{
    const KeepCurrentFolder keep;
    Win32Folder dir;
    ASSERT_TRUE(support::writeFile(dir.at("a.xml"), "abc"));
    const std::string folder = platform::changeDirectory(dir.prefix());

    // The missing name itself gives 2, a missing folder on the way to it gives 3, and a file that
    // exists but is no folder gives 267, whose message carries the bare number.
    const struct {
        std::string path;
        int code;
        const char* message;
    } cases[] = {
        {dir.at("fehlt"), 2, "Datei nicht gefunden"},
        {dir.at("fehlt\\auch"), 3, "Ungültiger Dateiname"},
        {dir.at("a.xml"), 267, "E/A-Fehler 267"},
    };
    for (const auto& c : cases) {
        support::expectInOutError([&] { platform::changeDirectory(c.path); }, c.code, c.message);
        EXPECT_EQ(platform::currentDirectory(), folder) << c.path;
    }
}

// Folders only, hidden ones too, without "." and "..".
TEST(Folders, SubfolderNames)
{
    Win32Folder dir;
    // "drei.xml" is a folder with a file's name, so an entry's kind has to decide and not its
    // extension.
    for (const char* name : {"eins", "Zwei", "drei.xml"})
        ASSERT_TRUE(::CreateDirectoryA(dir.at(name).c_str(), nullptr));
    ASSERT_TRUE(::SetFileAttributesA(dir.at("Zwei").c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(support::writeFile(dir.at("datei.xml"), "abc"));

    for (const std::string& folder : {withoutSeparator(dir.prefix()), dir.prefix()}) {
        std::vector<std::string> names = platform::subfolderNames(folder);
        // The listing's order is not part of the check. Sorting compares bytes, which puts the
        // capital Z before the small letters.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Zwei", "drei.xml", "eins"})) << folder;
    }
    EXPECT_TRUE(platform::subfolderNames(dir.at("fehlt")).empty());
}

TEST(Folders, PrefixIsPathAndOneBackslash)
{
    EXPECT_EQ(platform::folderPrefixOf("C:\\Daten"), "C:\\Daten\\");
    // The prefix gets its backslash even where the path already ends in one, while pathIn below
    // adds one only if it is missing. An empty path stays empty.
    EXPECT_EQ(platform::folderPrefixOf("C:\\"), "C:\\\\");
    EXPECT_EQ(platform::folderPrefixOf("\\\\server\\share\\a"), "\\\\server\\share\\a\\");
    EXPECT_EQ(platform::folderPrefixOf(""), "");
    EXPECT_EQ(platform::pathIn("C:\\Daten", "a"), "C:\\Daten\\a");
    EXPECT_EQ(platform::pathIn("C:\\", "a"), "C:\\a");
}

// At a drive's root the prefix ends in two backslashes; the system takes
// them as one, so the root's files are listed and read through it.
TEST(Folders, DriveRootPrefixIsSearched)
{
    const Win32Folder temp;
    const std::string root = platform::foldersDownTo(temp.prefix()).front().path;
    const std::string name = "such_root_" + std::to_string(::GetCurrentProcessId()) + ".xml";
    if (!support::writeFile(root + name, "<wurzel/>"))
        GTEST_SKIP() << "the drive's root takes no new file here";
    // Declared once the file exists, so a failing ASSERT, which returns from the test, still
    // deletes it.
    struct Removed {
        std::string path;
        ~Removed() { ::DeleteFileA(path.c_str()); }
    } removed{root + name};

    const std::string prefix = platform::folderPrefixOf(root);
    ASSERT_EQ(prefix, root + "\\");
    platform::DirectorySearch search;
    ASSERT_TRUE(search.start(prefix));
    bool listed = false;
    // start() already stands on the first entry, so the body runs before next(). The continue
    // jumps to the loop condition and therefore still advances.
    do {
        if (search.name() != name)
            continue;
        listed = true;
        platform::TextFile file;
        ASSERT_TRUE(file.open(search));
        EXPECT_EQ(support::readAll(file, 64), "<wurzel/>");
    } while (!listed && search.next());
    EXPECT_TRUE(listed);
}

TEST(Folders, FoldersDownToAPath)
{
    using Steps = std::vector<std::pair<std::string, std::string>>;
    // Each step pairs a full path with its name. The root's name is its whole path, and a server
    // with its share counts as one root, which gains a closing backslash.
    const struct {
        std::string path;
        Steps steps;
    } cases[] = {
        {"C:\\", {{"C:\\", "C:\\"}}},
        {"c:\\Daten\\xml", {{"c:\\", "c:\\"}, {"c:\\Daten", "Daten"}, {"c:\\Daten\\xml", "xml"}}},
        {"\\\\server\\share", {{"\\\\server\\share\\", "\\\\server\\share\\"}}},
        {"\\\\server\\share\\a", {{"\\\\server\\share\\", "\\\\server\\share\\"}, {"\\\\server\\share\\a", "a"}}},
    };
    for (const auto& c : cases) {
        Steps steps;
        for (const platform::FolderOnPath& folder : platform::foldersDownTo(c.path))
            steps.emplace_back(folder.path, folder.name);
        EXPECT_EQ(steps, c.steps) << c.path;
    }
}

} // namespace
