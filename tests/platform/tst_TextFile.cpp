/*
 * Checks the text file on each platform: opening by path or from a listing's current entry,
 * reading to the end, and closing. Opening has three outcomes that callers must tell apart: true
 * for a file, false for something that is no file, and an exception for an error. Counters and
 * hooks in the system calls show how often the file is really read and closed. The hooks are
 * objects whose place in a test decides which calls they see.
 */
#include "platform/InOutError.h"
#include "platform/TextFile.h"
#include "support/CoreFixtures.h"
#include "support/SeamHooks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using platform::TextFile;
using support::expectInOutError;
using support::ListedFile;
using support::native;
using support::randomBytes;
using support::readAll;
using support::TempFolder;

namespace {

struct ReadCase {
    const char* name;
    // Together with the buffer size this decides how many reads are needed and whether the last
    // one fills the buffer.
    std::size_t size;
    std::size_t bufSize;
};

class ReadWhole : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadWhole, GivesTheContentByteExact)
{
    const ReadCase& c = GetParam();
    TempFolder dir;
    const std::string content = randomBytes(c.size);
    const std::string path = dir.file("data.xml", content);
    TextFile f;
    ASSERT_TRUE(f.open(native(path)));
    EXPECT_TRUE(f.isOpen());
    EXPECT_EQ(readAll(f, c.bufSize), content);
    // At the end of the file, a request for no bytes gives zero and does not touch the null
    // buffer.
    EXPECT_EQ(f.read(nullptr, 0), 0u);
    f.close();
    EXPECT_FALSE(f.isOpen());
}

// 1000 bytes in blocks of 7 make 142 full reads and a rest of 6, so a short last block is covered.
// The 123 bytes beyond three blocks do the same for the normal size.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadWhole,
    ::testing::Values(ReadCase{"Empty", 0, TextFile::kBlockSize}, ReadCase{"Small", 100, TextFile::kBlockSize},
                      ReadCase{"SmallInTinyBlocks", 1000, 7},
                      ReadCase{"SeveralBlocks", 3 * TextFile::kBlockSize + 123, TextFile::kBlockSize}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST(TextFile, MissingFile)
{
    TempFolder dir;
    TextFile f;
    expectInOutError([&] { f.open(native(dir.at("gone.xml"))); }, platform::kFileNotFound, "Datei nicht gefunden");
    EXPECT_FALSE(f.isOpen());
}

TEST(TextFile, VanishedFile)
{
    TempFolder dir;
    const std::string path = dir.file("listed.xml", "x");
    ASSERT_TRUE(std::filesystem::remove(path));
    TextFile f;
    expectInOutError([&] { f.open(native(path)); }, platform::kFileNotFound, "Datei nicht gefunden");
}

TEST(TextFile, PathThroughAFile)
{
    TempFolder dir;
    const std::string path = dir.file("plain.xml", "x");
    TextFile f;
    // A file in the place of a folder makes the name invalid, which is a different error from a
    // missing file.
    expectInOutError([&] { f.open(native(path + "/inner.xml")); }, platform::kInvalidName, "Ungültiger Dateiname");
}

TEST(TextFile, FolderIsNoTextFile)
{
    TempFolder dir;
    dir.folder("folder.xml");
    TextFile f;
    // A folder is an answer, not an error: false, and no exception even though its name ends like
    // a file's.
    EXPECT_FALSE(f.open(native(dir.at("folder.xml"))));
    EXPECT_FALSE(f.isOpen());
}

TEST(TextFile, ReopeningClosesTheFirstFile)
{
    TempFolder dir;
    const std::string first = dir.file("first.xml", "eins");
    const std::string second = dir.file("second.xml", "zwei");
    TextFile f;
    ASSERT_TRUE(f.open(native(first)));
    // No close() in between: opening has to let go of the first file itself, or its handle would
    // be lost.
    ASSERT_TRUE(f.open(native(second)));
    EXPECT_EQ(readAll(f, 64), "zwei");
    f.close();
    // Nothing holds the first file any more: it can go.
    EXPECT_TRUE(std::filesystem::remove(first));
}

// The current entry of a listing is opened as the folder's entry; what
// became of it after listing decides as it does for a path.
TEST(TextFile, OpensTheListedEntry)
{
    ListedFile listed;
    TextFile f;
    ASSERT_TRUE(f.open(listed.search));
    EXPECT_EQ(readAll(f, 64), "eins");
}

TEST(TextFile, ListedEntryVanished)
{
    ListedFile listed;
    // The entry goes after it was listed, so only the open can notice.
    ASSERT_TRUE(std::filesystem::remove(listed.path));
    TextFile f;
    expectInOutError([&] { f.open(listed.search); }, platform::kFileNotFound, "Datei nicht gefunden");
    EXPECT_FALSE(f.isOpen());
}

TEST(TextFile, ListedEntryReplacedByAFolder)
{
    ListedFile listed;
    ASSERT_TRUE(std::filesystem::remove(listed.path));
    listed.dir.folder("a.xml");
    TextFile f;
    EXPECT_FALSE(f.open(listed.search));
    EXPECT_FALSE(f.isOpen());
}

// The end is what the system reports, not the size seen at open: a small
// file takes one read for its bytes and one that reports the end.
TEST(TextFile, ReadsUntilTheSystemReportsTheEnd)
{
    for (const std::string content : {"content", ""}) {
        TempFolder dir;
        const std::string path = dir.file("a.xml", content);
        TextFile f;
        ASSERT_TRUE(f.open(native(path)));
        // Made after opening, so it counts the reads of readAll alone. For "content" the first
        // read gives 7 bytes and the second gives 0; the empty file needs only the second kind.
        support::ReadCounter reads;
        EXPECT_EQ(readAll(f, 1024), content);
        EXPECT_EQ(support::reads().load(), content.empty() ? 1 : 2) << '"' << content << '"';
    }
}

TEST(TextFile, FailingCloseThrowsAndForgetsTheHandle)
{
    TempFolder dir;
    const std::string path = dir.file("a.xml", "content");
    TextFile f;
    ASSERT_TRUE(f.open(native(path)));
    // Set up after opening, so that only the close fails.
    support::CloseHook failing(true);
    expectInOutError([&] { f.close(); }, support::closeFailCode(), support::closeFailMessage());
    EXPECT_FALSE(f.isOpen());
    // The handle was given up although closing failed, so this second call does nothing and the
    // count stays at 1. Closing the same number again could hit a file opened meanwhile.
    f.close();
    EXPECT_EQ(support::closes().load(), 1);
}

TEST(TextFile, DestructorClosesSilently)
{
    TempFolder dir;
    const std::string path = dir.file("a.xml", "content");
    // An exception leaving a destructor would end the program, so the failure has to be swallowed
    // there. The count below shows that the close was still attempted.
    support::CloseHook failing(true);
    {
        TextFile f;
        ASSERT_TRUE(f.open(native(path)));
    }
    EXPECT_EQ(support::closes().load(), 1);
}

TEST(TextFile, NotOpenedFileIsNotClosed)
{
    support::CloseHook counting;
    {
        TextFile f;
        // Neither this call nor the destructor has a handle to give back, so the system must see
        // no close.
        f.close();
    }
    EXPECT_EQ(support::closes().load(), 0);
}

} // namespace
