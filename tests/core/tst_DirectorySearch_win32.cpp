/*
 * Checks on real files that the folder listing and TextFile agree with what lies on the disk. Each
 * table case creates one entry in a folder of its own, compares the listing, then opens the path
 * and expects an error, a plain refusal or readable content. A separate test does the same at a
 * drive root, where the folder is shared with other files and the test must remove its own.
 */
#include "platform/core/DirectorySearch.h"
#include "platform/core/LineSearcher.h"
#include "platform/core/TextFile.h"
#include "support/CoreFixtures.h"
#include "support/DirectoryCases.h"
#include "support/Win32Fixtures.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using platform::DirectorySearch;
using platform::LineSearcher;
using platform::TextFile;
using support::expectInOutError;
using support::listAll;
using support::Win32Folder;
using support::writeFile;

namespace {

const std::string kContent = "<?xml version=\"1.0\"?>\r\n<a>Treffer</a>\r\n";

// Reads the file the way a search run does and tells whether "Treffer" is in it.
bool holdsTreffer(TextFile& file)
{
    // One searcher takes the blocks in file order; reading stops at the first hit or when read()
    // returns 0.
    LineSearcher searcher("Treffer");
    std::vector<char> block(TextFile::kBlockSize);
    while (const std::size_t n = file.read(block.data(), block.size())) {
        if (searcher.feed(block.data(), n))
            return true;
    }
    return false;
}

// What is put at the path before the test looks at it; HeldForWriting is a file that also stays
// open in a second handle.
enum class Make { File, HeldForWriting, Folder, Nothing };

// The listing and the opening are expected separately: the held file is listed and yet fails with
// 32, while the folder is not listed and is refused with code 0, without an error.
struct FileCase {
    const char* name;
    std::string fileName;
    Make make;
    DWORD attributes; // for files
    bool listed;
    int code; // 0: opens and reads
    std::string message;
};

class Win32Files : public ::testing::TestWithParam<FileCase> {};

TEST_P(Win32Files, ListedAndRead)
{
    const FileCase& c = GetParam();
    Win32Folder dir;
    const std::string path = dir.at(c.fileName);
    // Declared outside the switch so that the handle outlives its case and still blocks the file
    // while it is listed and opened. Standing after dir, it is destroyed before it.
    support::OwnedHandle writer;
    switch (c.make) {
    case Make::File:
        ASSERT_TRUE(writeFile(path, kContent, c.attributes)) << path << ": error " << ::GetLastError();
        break;
    case Make::HeldForWriting:
        ASSERT_TRUE(writeFile(path, kContent, c.attributes)) << path << ": error " << ::GetLastError();
        // Another program writing the file and sharing nothing.
        writer.handle =
            ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(writer.handle, INVALID_HANDLE_VALUE) << ::GetLastError();
        break;
    case Make::Folder:
        ASSERT_TRUE(::CreateDirectoryA(path.c_str(), nullptr));
        break;
    case Make::Nothing:
        break;
    }

    const std::vector<std::string> expected =
        c.listed ? std::vector<std::string>{c.fileName} : std::vector<std::string>{};
    // The whole list is compared, so an extra entry fails the case as much as a missing one.
    EXPECT_EQ(listAll(dir.prefix()), expected);

    TextFile file;
    if (c.code != 0) {
        expectInOutError([&] { file.open(path); }, c.code, c.message);
        EXPECT_FALSE(file.isOpen());
    } else if (c.make == Make::Folder) {
        EXPECT_FALSE(file.open(path));
        EXPECT_FALSE(file.isOpen());
    } else {
        ASSERT_TRUE(file.open(path));
        EXPECT_TRUE(holdsTreffer(file));
        file.close();
    }
}

// The four attributes that the table also tests one by one, here set together on one file.
constexpr DWORD kEvery =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;

INSTANTIATE_TEST_SUITE_P(
    Table, Win32Files,
    ::testing::Values(FileCase{"Plain", "treffer.xml", Make::File, FILE_ATTRIBUTE_NORMAL, true, 0, ""},
                      FileCase{"UpperSuffix", "GROSS.XML", Make::File, FILE_ATTRIBUTE_NORMAL, true, 0, ""},
                      FileCase{"MixedSuffix", "Gemischt.Xml", Make::File, FILE_ATTRIBUTE_NORMAL, true, 0, ""},
                      FileCase{"Hidden", "versteckt.xml", Make::File, FILE_ATTRIBUTE_HIDDEN, true, 0, ""},
                      FileCase{"System", "system.xml", Make::File, FILE_ATTRIBUTE_SYSTEM, true, 0, ""},
                      FileCase{"ReadOnly", "schreibgeschuetzt.xml", Make::File, FILE_ATTRIBUTE_READONLY, true, 0, ""},
                      FileCase{"Archive", "archiv.xml", Make::File, FILE_ATTRIBUTE_ARCHIVE, true, 0, ""},
                      FileCase{"EveryAttribute", "alles.xml", Make::File, kEvery, true, 0, ""},
                      FileCase{"HeldOpenForWriting", "gesperrt.xml", Make::HeldForWriting, FILE_ATTRIBUTE_NORMAL, true,
                               32, "E/A-Fehler 32"},
                      FileCase{"FolderOfXmlName", "ordner.xml", Make::Folder, 0, false, 0, ""},
                      FileCase{"Missing", "fehlt.xml", Make::Nothing, 0, false, 2, "Datei nicht gefunden"}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return info.param.name; });

// At a drive root the window's folder prefix is the root "C:\" plus its
// separator; the file system takes the doubled backslash as one. The file
// goes to the root of the drive that holds the temporary folder: wine's C:
// is the prefix's drive_c and writable; on Windows a root that refuses new
// files skips the test.
TEST(Win32DriveRoot, PrefixWithTwoBackslashesOpensFiles)
{
    char temp[MAX_PATH + 1] = {};
    ASSERT_NE(::GetTempPathA(sizeof temp, temp), 0u);
    ASSERT_EQ(temp[1], ':') << temp;
    // The first three characters of the temporary path, "C:\" from "C:\Temp\"; the prefix then
    // ends in two backslashes.
    const std::string root(temp, 3);
    const std::string prefix = root + "\\";
    // The process id keeps test programs running at the same time from using the same name.
    const std::string name = "such_root_" + std::to_string(::GetCurrentProcessId()) + ".xml";

    const HANDLE file =
        ::CreateFileA((root + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Only a denied access skips the test; other errors, such as a file of that name already there
    // under CREATE_NEW, fail at the assertion below.
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED)
        GTEST_SKIP() << "no new files in " << root;
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << ::GetLastError();
    // The handle shares nothing, so it has to be closed before the file is opened for reading
    // below.
    DWORD written = 0;
    ::WriteFile(file, kContent.data(), static_cast<DWORD>(kContent.size()), &written, nullptr);
    ::CloseHandle(file);
    // Deletes the file when the test function is left, also when a failed ASSERT returns early. It
    // is declared before text, so text is destroyed first.
    struct Remove {
        std::string path;
        ~Remove() { ::DeleteFileA(path.c_str()); }
    } remove{root + name};

    const std::vector<std::string> names = listAll(prefix);
    // A drive root may hold other entries, so the name is looked for instead of comparing the
    // whole list.
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << prefix;

    TextFile text;
    ASSERT_TRUE(text.open(prefix + name));
    EXPECT_TRUE(holdsTreffer(text));
    text.close();
}

} // namespace
