#include "platform/DirectorySearch.h"
#include "platform/TextFile.h"
#include "search/match/LineSearcher.h"
#include "support/CoreFixtures.h"
#include "support/DirectoryCases.h"
#include "support/Win32Fixtures.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using platform::DirectorySearch;
using platform::TextFile;
using search::LineSearcher;
using support::expectInOutError;
using support::listAll;
using support::Win32Folder;
using support::writeFile;

namespace {

const std::string kContent = "<?xml version=\"1.0\"?>\r\n<a>Treffer</a>\r\n";

// Reads the file the way a search run does and tells whether "Treffer" is in it.
bool holdsTreffer(TextFile& file)
{
    LineSearcher searcher("Treffer");
    std::vector<char> block(TextFile::kBlockSize);
    while (const std::size_t n = file.read(block.data(), block.size())) {
        if (searcher.feed(block.data(), n))
            return true;
    }
    return false;
}

enum class Make { File, HeldForWriting, Folder, Nothing };

struct FileCase {
    const char* name;
    std::wstring fileName;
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
    const std::wstring path = dir.at(c.fileName);
    support::OwnedHandle writer;
    switch (c.make) {
    case Make::File:
        ASSERT_TRUE(writeFile(path, kContent, c.attributes)) << "error " << ::GetLastError();
        break;
    case Make::HeldForWriting:
        ASSERT_TRUE(writeFile(path, kContent, c.attributes)) << "error " << ::GetLastError();
        // Another program writing the file and sharing nothing.
        writer.handle =
            ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(writer.handle, INVALID_HANDLE_VALUE) << ::GetLastError();
        break;
    case Make::Folder:
        ASSERT_TRUE(::CreateDirectoryW(path.c_str(), nullptr));
        break;
    case Make::Nothing:
        break;
    }

    const std::vector<std::wstring> expected =
        c.listed ? std::vector<std::wstring>{c.fileName} : std::vector<std::wstring>{};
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

constexpr DWORD kEvery =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;

INSTANTIATE_TEST_SUITE_P(
    Table, Win32Files,
    ::testing::Values(
        FileCase{"Plain", L"treffer.xml", Make::File, FILE_ATTRIBUTE_NORMAL, true, 0, ""},
        FileCase{"UpperSuffix", L"GROSS.XML", Make::File, FILE_ATTRIBUTE_NORMAL, true, 0, ""},
        FileCase{"MixedSuffix", L"Gemischt.Xml", Make::File, FILE_ATTRIBUTE_NORMAL, true, 0, ""},
        FileCase{"Hidden", L"versteckt.xml", Make::File, FILE_ATTRIBUTE_HIDDEN, true, 0, ""},
        FileCase{"System", L"system.xml", Make::File, FILE_ATTRIBUTE_SYSTEM, true, 0, ""},
        FileCase{"ReadOnly", L"schreibgeschuetzt.xml", Make::File, FILE_ATTRIBUTE_READONLY, true, 0, ""},
        FileCase{"Archive", L"archiv.xml", Make::File, FILE_ATTRIBUTE_ARCHIVE, true, 0, ""},
        FileCase{"EveryAttribute", L"alles.xml", Make::File, kEvery, true, 0, ""},
        FileCase{"AnsiName", L"Gr\u00fc\u00dfe.xml", Make::File, FILE_ATTRIBUTE_NORMAL, true, 0, ""},
        FileCase{"NameNoCodePageHolds", L"\u0141\u00f3d\u017a.xml", Make::File, FILE_ATTRIBUTE_NORMAL, true, 0, ""},
        FileCase{"HeldOpenForWriting", L"gesperrt.xml", Make::HeldForWriting, FILE_ATTRIBUTE_NORMAL, true,
                 ERROR_SHARING_VIOLATION, "E/A-Fehler 32"},
        FileCase{"FolderOfXmlName", L"ordner.xml", Make::Folder, 0, false, 0, ""},
        FileCase{"Missing", L"fehlt.xml", Make::Nothing, 0, false, platform::kFileNotFound, "Datei nicht gefunden"}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return info.param.name; });

// Names beyond windows-1252 (Polish, Greek, Japanese, an emoji outside the
// Basic Multilingual Plane), and beside one of them the name the ANSI calls
// made of it: each is listed once as itself, and opening the listed entry
// reads that very file.
TEST(Win32Names, EachNameIsListedAndOpenedAsItself)
{
    Win32Folder dir;
    const std::map<std::wstring, std::string> files = {
        {L"\u0141\u00f3d\u017a.xml", "<stadt>polnisch</stadt>"},
        {L"Lodz.xml", "<stadt>ohne Zeichen</stadt>"},
        {L"\u03a9\u03bc\u03ad\u03b3\u03b1.xml", "<wort>griechisch</wort>"},
        {L"\u65e5\u672c\u8a9e.xml", "<wort>japanisch</wort>"},
        {L"\U0001F600 Gesicht.xml", "<bild>emoji</bild>"},
    };
    for (const auto& [name, content] : files)
        ASSERT_TRUE(writeFile(dir.at(name), content)) << support::utf8(name);

    std::map<std::wstring, std::string> read;
    DirectorySearch search;
    for (bool more = search.start(dir.prefix()); more; more = search.next()) {
        EXPECT_EQ(read.count(search.name()), 0u) << "listed twice: " << support::utf8(search.name());
        TextFile file;
        ASSERT_TRUE(file.open(search)) << support::utf8(search.name());
        read[search.name()] = support::readAll(file, 64);
    }
    EXPECT_EQ(read, files);
}

// A folder deeper than MAX_PATH is listed, its files are read through the
// listing and by their full path, and the deepest file's path is longer
// than 300 characters.
TEST(Win32LongPaths, DeepFolderIsListedAndRead)
{
    Win32Folder dir;
    const std::vector<std::wstring> levels = support::makeDeepFolders(dir.path(), 300);
    ASSERT_FALSE(levels.empty());
    const std::wstring deepest = levels.back();
    ASSERT_GT(deepest.size(), 300u);
    ASSERT_TRUE(writeFile(deepest + L"\\tief.xml", kContent));
    ASSERT_TRUE(writeFile(deepest + L"\\\u0141\u00f3d\u017a.xml", kContent));

    std::vector<std::wstring> names = listAll(deepest + L"\\");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"tief.xml", L"\u0141\u00f3d\u017a.xml"}));

    DirectorySearch search;
    ASSERT_TRUE(search.start(deepest + L"\\"));
    do {
        TextFile file;
        ASSERT_TRUE(file.open(search));
        EXPECT_TRUE(holdsTreffer(file));
    } while (search.next());

    TextFile byPath;
    ASSERT_TRUE(byPath.open(deepest + L"\\tief.xml"));
    EXPECT_TRUE(holdsTreffer(byPath));
    expectInOutError([&] { byPath.open(deepest + L"\\fehlt.xml"); }, platform::kFileNotFound, "Datei nicht gefunden");
}

// A name that ends in a blank names that very file, not its twin without
// the blank, which the plain form of its path would open.
TEST(Win32Names, TrailingBlankIsKept)
{
    Win32Folder dir;
    ASSERT_TRUE(writeFile(dir.at(L"blank.xml "), "mit Leerzeichen"));
    ASSERT_TRUE(writeFile(dir.at(L"blank.xml"), "ohne"));

    TextFile file;
    ASSERT_TRUE(file.open(dir.at(L"blank.xml ")));
    EXPECT_EQ(support::readAll(file, 64), "mit Leerzeichen");
}

// At a drive root the window's folder prefix is the root "C:\" plus its
// separator; the file system takes the doubled backslash as one. The file
// goes to the root of the drive that holds the temporary folder: wine's C:
// is the prefix's drive_c and writable; on Windows a root that refuses new
// files skips the test.
TEST(Win32DriveRoot, PrefixWithTwoBackslashesOpensFiles)
{
    wchar_t temp[MAX_PATH + 1] = {};
    ASSERT_NE(::GetTempPathW(MAX_PATH + 1, temp), 0u);
    ASSERT_EQ(temp[1], L':');
    const std::wstring root(temp, 3);
    const std::wstring prefix = root + L"\\";
    const std::wstring name = L"such_root_" + std::to_wstring(::GetCurrentProcessId()) + L".xml";

    const HANDLE file =
        ::CreateFileW((root + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED)
        GTEST_SKIP() << "no new files in " << support::utf8(root);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << ::GetLastError();
    DWORD written = 0;
    ::WriteFile(file, kContent.data(), static_cast<DWORD>(kContent.size()), &written, nullptr);
    ::CloseHandle(file);
    struct Remove {
        std::wstring path;
        ~Remove() { ::DeleteFileW(path.c_str()); }
    } remove{root + name};

    const std::vector<std::wstring> names = listAll(prefix);
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end());

    TextFile text;
    ASSERT_TRUE(text.open(prefix + name));
    EXPECT_TRUE(holdsTreffer(text));
    text.close();
}

} // namespace
