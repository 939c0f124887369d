/*
 * Checks the folder functions on Windows, where the layer keeps a current folder of its own
 * because the process cannot stand in one whose path is too long. Tests enter folders through the
 * layer and compare its answer with the one the system gives for the process. Others check the
 * path forms with tables: the prefix for searching, the extended form for the calls, and when the
 * plain form still names the same thing. The current folder is shared by the whole process, so a
 * test that moves it first makes a KeepCurrentFolder.
 */
#include "platform/DirectorySearch.h"
#include "platform/Folders.h"
#include "platform/TextFile.h"
#include "support/CoreFixtures.h"
#include "support/Win32Fixtures.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using support::Win32Folder;

namespace {

// The process's own current folder, not the one the layer keeps.
std::wstring processFolder()
{
    wchar_t path[MAX_PATH + 1] = {};
    // On success the result is the length without the terminator, so it can bound the string
    // directly.
    const DWORD length = ::GetCurrentDirectoryW(MAX_PATH + 1, path);
    return std::wstring(path, length);
}

// Keeps the process's current folder for one test.
class KeepCurrentFolder {
public:
    KeepCurrentFolder() : saved_(processFolder()) {}
    ~KeepCurrentFolder() { ::SetCurrentDirectoryW(saved_.c_str()); }

private:
    std::wstring saved_;
};

TEST(Folders, EnterAndReportAsTheSystemSpellsIt)
{
    const KeepCurrentFolder keep;
    Win32Folder dir;
    ASSERT_TRUE(::CreateDirectoryW(dir.at(L"Unten").c_str(), nullptr));

    // The trailing backslash is not part of the answer.
    EXPECT_EQ(platform::changeDirectory(dir.at(L"Unten") + L"\\"), dir.at(L"Unten"));
    EXPECT_EQ(platform::currentDirectory(), dir.at(L"Unten"));
    EXPECT_EQ(platform::changeDirectory(dir.at(L"Unten") + L"\\.."), dir.path());
    // A relative name counts from the folder entered last. This works only because the step before
    // went back up to the parent of "Unten".
    EXPECT_EQ(platform::changeDirectory(L"Unten"), dir.at(L"Unten"));
    EXPECT_EQ(platform::changeDirectory(dir.path() + L"/Unten/./"), dir.at(L"Unten"));
}

// The system's code picks the message; nothing moves. Below MAX_PATH the
// process enters the folder itself, deeper the layer checks it alike.
TEST(Folders, EnteringWhatIsNoFolderThrowsAndStays)
{
    const KeepCurrentFolder keep;
    Win32Folder dir;
    const std::vector<std::wstring> deep = support::makeDeepFolders(dir.path(), 300);
    ASSERT_FALSE(deep.empty());
    for (const std::wstring& folder : {dir.path(), deep.back()}) {
        ASSERT_TRUE(support::writeFile(folder + L"\\a.xml", "abc"));
        ASSERT_EQ(platform::changeDirectory(folder), folder);

        // A missing last folder and a missing folder on the way are different system errors, so
        // "fehlt" and "fehlt\auch" get different messages. ERROR_DIRECTORY, for a file in place of
        // a folder, has no text of its own and shows its number, 267.
        const struct {
            std::wstring path;
            int code;
            const char* message;
        } cases[] = {
            {folder + L"\\fehlt", platform::kFileNotFound, "Datei nicht gefunden"},
            {folder + L"\\fehlt\\auch", platform::kInvalidName, "Ungültiger Dateiname"},
            {folder + L"\\a.xml", ERROR_DIRECTORY, "E/A-Fehler 267"},
        };
        for (const auto& c : cases) {
            support::expectInOutError([&] { platform::changeDirectory(c.path); }, c.code, c.message);
            // Checked after each failure, so a failed attempt that moved the folder halfway would
            // show at once.
            EXPECT_EQ(platform::currentDirectory(), folder) << support::utf8(c.path);
        }
    }
}

// Folder by folder down to more than 300 characters: each is entered and
// reported as current, its subfolders are listed, and the process itself
// stands in the deepest folder it can hold; moving the process elsewhere
// ends the layer's own folder.
TEST(Folders, DeepFoldersAreEnteredLevelByLevel)
{
    const KeepCurrentFolder keep;
    Win32Folder dir;
    const std::vector<std::wstring> levels = support::makeDeepFolders(dir.path(), 300);
    ASSERT_FALSE(levels.empty());
    ASSERT_GT(levels.back().size(), 300u);

    std::wstring deepestHeld;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const std::wstring& level = levels[i];
        EXPECT_EQ(platform::changeDirectory(level), level);
        EXPECT_EQ(platform::currentDirectory(), level);
        // The process needs room for a closing backslash and the terminator. With MAX_PATH at 260,
        // a path of 258 characters is still held and one of 259 is not; deepestHeld then stays at
        // the last level that fitted.
        if (level.size() + 2 <= MAX_PATH)
            deepestHeld = level;
        EXPECT_EQ(processFolder(), deepestHeld.empty() ? dir.path() : deepestHeld) << i;
        const std::vector<std::wstring> below = platform::subfolderNames(level);
        // The next level's path is this one plus a backslash and a name, so cutting size() + 1
        // characters leaves the name alone. The last level has nothing below it.
        if (i + 1 < levels.size())
            EXPECT_EQ(below, std::vector<std::wstring>{levels[i + 1].substr(level.size() + 1)}) << i;
        else
            EXPECT_TRUE(below.empty());
    }
    // Up again through "..", and back into a folder the process holds.
    EXPECT_EQ(platform::changeDirectory(levels.back() + L"\\.."), levels[levels.size() - 2]);
    // From a deep folder back to a short one, the process has to move along and not stay where it
    // was last held.
    EXPECT_EQ(platform::changeDirectory(levels.front()), levels.front());
    EXPECT_EQ(processFolder(), levels.front());

    // Going deep again makes the layer's folder differ from the process's. The direct system call
    // then moves the process behind the layer's back, and the layer has to follow it rather than
    // report its remembered path.
    EXPECT_EQ(platform::changeDirectory(levels.back()), levels.back());
    ASSERT_TRUE(::SetCurrentDirectoryW(dir.path().c_str()));
    EXPECT_EQ(platform::currentDirectory(), dir.path());
}

// A folder whose name ends in a dot is entered as itself, not as its twin
// without the dot that its plain form names.
TEST(Folders, NameEndingInADotIsEnteredAsItself)
{
    const KeepCurrentFolder keep;
    Win32Folder dir;
    // In a plain path Win32 drops a dot at the end of a name, so both folders can exist side by
    // side only if this one is made through the extended form.
    ASSERT_TRUE(support::makeDir(dir.at(L"Punkt.")));
    // Only the dotted folder has a subfolder, which makes the two distinguishable when the current
    // one is listed at the end.
    ASSERT_TRUE(support::makeDir(dir.at(L"Punkt.\\innen")));
    ASSERT_TRUE(support::makeDir(dir.at(L"Punkt")));

    std::vector<std::wstring> names = platform::subfolderNames(dir.path());
    // The order of a listing is up to the file system, so it is sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Punkt", L"Punkt."}));
    EXPECT_EQ(platform::changeDirectory(dir.at(L"Punkt.")), dir.at(L"Punkt."));
    EXPECT_EQ(platform::currentDirectory(), dir.at(L"Punkt."));
    EXPECT_EQ(platform::subfolderNames(platform::currentDirectory()), std::vector<std::wstring>{L"innen"});
}

// Folders only, hidden ones too, without "." and "..".
TEST(Folders, SubfolderNames)
{
    Win32Folder dir;
    // "drei.xml" is a folder that looks like a file by its name; it has to be listed, while the
    // real file "datei.xml" must not be.
    for (const wchar_t* name : {L"eins", L"Zwei", L"drei.xml", L"\u03a9\u03bc\u03ad\u03b3\u03b1"})
        ASSERT_TRUE(::CreateDirectoryW(dir.at(name).c_str(), nullptr));
    ASSERT_TRUE(::SetFileAttributesW(dir.at(L"Zwei").c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(support::writeFile(dir.at(L"datei.xml"), "abc"));

    for (const std::wstring& folder : {dir.path(), dir.prefix()}) {
        std::vector<std::wstring> names = platform::subfolderNames(folder);
        std::sort(names.begin(), names.end());
        // Sorting goes by code unit: the capital Z comes before the small letters, and the Greek
        // name last.
        EXPECT_EQ(names, (std::vector<std::wstring>{L"Zwei", L"drei.xml", L"eins", L"\u03a9\u03bc\u03ad\u03b3\u03b1"}))
            << support::utf8(folder);
    }
    // A missing folder gives an empty list, not an exception.
    EXPECT_TRUE(platform::subfolderNames(dir.at(L"fehlt")).empty());
}

TEST(Folders, PrefixIsPathAndOneBackslash)
{
    // The prefix gets its backslash even where the path already ends in one, so "C:\" turns into
    // "C:\\". pathIn adds none there and gives "C:\a". An empty path stays empty, as a lone
    // backslash would name a root.
    EXPECT_EQ(platform::folderPrefixOf(L"C:\\Daten"), L"C:\\Daten\\");
    EXPECT_EQ(platform::folderPrefixOf(L"C:\\"), L"C:\\\\");
    EXPECT_EQ(platform::folderPrefixOf(L"\\\\server\\share\\a"), L"\\\\server\\share\\a\\");
    EXPECT_EQ(platform::folderPrefixOf(L""), L"");
    EXPECT_EQ(platform::pathIn(L"C:\\Daten", L"a"), L"C:\\Daten\\a");
    EXPECT_EQ(platform::pathIn(L"C:\\", L"a"), L"C:\\a");
}

// The form the calls take: full, with backslashes, "." and ".." resolved,
// repeated separators as one, every name kept as it is.
TEST(Folders, ExtendedPath)
{
    const struct {
        std::wstring path;
        std::wstring extended;
    } cases[] = {
        {L"C:\\Daten\\a.xml", L"\\\\?\\C:\\Daten\\a.xml"},
        {L"C:\\", L"\\\\?\\C:\\"},
        {L"C:\\\\a.xml", L"\\\\?\\C:\\a.xml"},
        {L"c:/Daten//xml/", L"\\\\?\\c:\\Daten\\xml"},
        {L"C:\\a\\.\\b\\..\\c", L"\\\\?\\C:\\a\\c"},
        {L"C:\\..\\a", L"\\\\?\\C:\\a"},
        {L"C:\\a\\name. ", L"\\\\?\\C:\\a\\name. "},
        {L"C:\\a\\\u0141\u00f3d\u017a.xml", L"\\\\?\\C:\\a\\\u0141\u00f3d\u017a.xml"},
        {L"\\\\server\\share\\a\\b.xml", L"\\\\?\\UNC\\server\\share\\a\\b.xml"},
        {L"//server/share/a", L"\\\\?\\UNC\\server\\share\\a"},
        {L"\\\\server\\share", L"\\\\?\\UNC\\server\\share\\"},
        {L"\\\\?\\C:\\schon\\so", L"\\\\?\\C:\\schon\\so"},
        {L"\\\\.\\NUL", L"\\\\.\\NUL"},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::extendedPath(c.path), c.extended) << support::utf8(c.path);

    // A relative path is taken from the current folder.
    const KeepCurrentFolder keep;
    Win32Folder dir;
    // The expected path below is built from this folder, so it has to be entered first.
    platform::changeDirectory(dir.path());
    EXPECT_EQ(platform::extendedPath(L"a\\b.xml"), L"\\\\?\\" + dir.at(L"a\\b.xml"));
}

TEST(Folders, PlainFormHolds)
{
    // The limit is tested from both sides: "C:\" with MAX_PATH - 5 letters has 258 characters and
    // holds, one letter more makes 259 and does not. A dot or blank at the end of any name on the
    // path also rules the plain form out, because Win32 would drop it and name something else.
    const struct {
        std::wstring path;
        bool holds;
    } cases[] = {
        {L"C:\\Daten\\a.xml", true},
        {L"C:\\\\a.xml", true},
        {L"C:\\a\\..\\b", true},
        {L"C:\\" + std::wstring(MAX_PATH - 5, L'x'), true},
        {L"C:\\" + std::wstring(MAX_PATH - 4, L'x'), false},
        {L"C:\\Punkt.\\a.xml", false},
        {L"C:\\a\\name.xml ", false},
        {L"C:\\a\\\u0141\u00f3d\u017a.xml", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::plainFormHolds(c.path), c.holds) << support::utf8(c.path);
}

// At a drive's root the prefix ends in two backslashes; the system takes
// them as one, so the root's files are listed and read through it.
TEST(Folders, DriveRootPrefixIsSearched)
{
    // Needed only to learn which drive the temporary folder is on; the first step of the way down
    // to it is that drive's root.
    const Win32Folder temp;
    const std::wstring root = platform::foldersDownTo(temp.prefix()).front().path;
    // The process id keeps test programs running at the same time from sharing one file.
    const std::wstring name = L"such_root_" + std::to_wstring(::GetCurrentProcessId()) + L".xml";
    if (!support::writeFile(root + name, "<wurzel/>"))
        GTEST_SKIP() << "the drive's root takes no new file here";
    // Deletes the file on each way out, including the early return of a failed ASSERT.
    struct Removed {
        std::wstring path;
        ~Removed() { ::DeleteFileW(path.c_str()); }
    } removed{root + name};

    const std::wstring prefix = platform::folderPrefixOf(root);
    ASSERT_EQ(prefix, root + L"\\");
    platform::DirectorySearch search;
    ASSERT_TRUE(search.start(prefix));
    bool listed = false;
    // start() already stands on the first entry, so its name is looked at before next() is called.
    // A continue in a do loop goes on to the condition, so the search still advances past other
    // files.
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
    using Steps = std::vector<std::pair<std::wstring, std::wstring>>;
    // The first step is the root with its closing backslash, which also serves as its name; a
    // share counts as one root and is not split into server and share. The drive letter keeps its
    // case.
    const struct {
        std::wstring path;
        Steps steps;
    } cases[] = {
        {L"C:\\", {{L"C:\\", L"C:\\"}}},
        {L"c:\\Daten\\xml", {{L"c:\\", L"c:\\"}, {L"c:\\Daten", L"Daten"}, {L"c:\\Daten\\xml", L"xml"}}},
        {L"\\\\server\\share", {{L"\\\\server\\share\\", L"\\\\server\\share\\"}}},
        {L"\\\\server\\share\\a", {{L"\\\\server\\share\\", L"\\\\server\\share\\"}, {L"\\\\server\\share\\a", L"a"}}},
    };
    for (const auto& c : cases) {
        Steps steps;
        for (const platform::FolderOnPath& folder : platform::foldersDownTo(c.path))
            steps.emplace_back(folder.path, folder.name);
        EXPECT_EQ(steps, c.steps) << support::utf8(c.path);
    }
}

} // namespace
