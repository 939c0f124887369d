// Reading and listing on a file system that misbehaves as network and FUSE
// file systems do, made by faultfs (a FUSE mirror with fault rules).

#include "platform/DirectorySearch.h"
#include "platform/Folders.h"
#include "platform/TextFile.h"
#include "search/match/LineSearcher.h"
#include "support/CoreFixtures.h"
#include "support/FaultFsMount.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

using platform::DirectorySearch;
using platform::TextFile;
using support::expectInOutError;
using support::readAll;
using support::TempFolder;

namespace {

std::string bigWithTextAtEnd()
{
    std::string content(600 * 1024, 'x');
    for (std::size_t i = 100; i < content.size(); i += 101)
        content[i] = '\n';
    return content + "\n<nadel/>\n";
}

// The file as the run reads it: listed, opened relative to the listing.
std::string readListed(const std::string& folder)
{
    DirectorySearch search;
    if (!search.start(folder + "/"))
        return "(not listed)";
    TextFile file;
    if (!file.open(search))
        return "(not opened)";
    std::string all = readAll(file, TextFile::kBlockSize);
    file.close();
    return all;
}

TEST(FaultyFileSystem, StaleSizeIsReadToTheEnd)
{
    TempFolder dir;
    const std::string content = bigWithTextAtEnd();
    dir.file("a.xml", content);
    FAULTFS_MOUNT_OR_SKIP(fs, dir.path(), "stale-size a.xml 16\n");
    struct stat st {};
    ASSERT_EQ(::stat(fs.path("a.xml").c_str(), &st), 0);
    ASSERT_EQ(st.st_size, 16);

    const std::string got = readListed(fs.mountPoint());
    EXPECT_EQ(got.size(), content.size());
    search::LineSearcher searcher("<nadel/>");
    EXPECT_TRUE(searcher.feed(got.data(), got.size()));
}

struct TransientFault {
    const char* name;
    const char* rules;
};

class TransientFaults : public ::testing::TestWithParam<TransientFault> {};

// Signals and would-block answers are no errors: the calls are made again.
TEST_P(TransientFaults, AreRetried)
{
    TempFolder dir;
    const std::string content = bigWithTextAtEnd();
    dir.file("a.xml", content);
    FAULTFS_MOUNT_OR_SKIP(fs, dir.path(), GetParam().rules);
    EXPECT_EQ(readListed(fs.mountPoint()), content);
}

INSTANTIATE_TEST_SUITE_P(Table, TransientFaults,
                         ::testing::Values(TransientFault{"InterruptedOpen", "open-error a.xml EINTR 3\n"},
                                           TransientFault{"InterruptedRead", "read-error a.xml EINTR 3\n"},
                                           TransientFault{"InterruptedLaterRead", "read-error a.xml EINTR 2 300000\n"},
                                           TransientFault{"ReadWouldBlock", "read-error a.xml EAGAIN 2\n"},
                                           TransientFault{"ReadWouldBlockLater", "read-error a.xml EAGAIN 1 300000\n"}),
                         [](const ::testing::TestParamInfo<TransientFault>& info) { return info.param.name; });

// A file system that never stops answering EINTR gets its error, not a hang.
TEST(FaultyFileSystem, EndlessInterruptsEndInAnError)
{
    TempFolder dir;
    dir.file("a.xml", "<a/>");
    FAULTFS_MOUNT_OR_SKIP(fs, dir.path(), "open-error a.xml EINTR always\n");
    DirectorySearch search;
    ASSERT_TRUE(search.start(fs.mountPoint() + "/"));
    TextFile file;
    expectInOutError([&] { file.open(search); }, EINTR, "E/A-Fehler 4");
}

// A listing that fails partway must not pass for a complete one.
TEST(FaultyFileSystem, ListingThatFailsPartwayThrows)
{
    TempFolder dir;
    for (int i = 0; i < 300; ++i)
        dir.file("f" + std::to_string(1000 + i) + ".xml", "<a/>");
    FAULTFS_MOUNT_OR_SKIP(fs, dir.path(), "readdir-error EIO 200\n");
    DirectorySearch search;
    int listed = 0;
    expectInOutError(
        [&] {
            if (!search.start(fs.mountPoint() + "/"))
                return;
            do
                ++listed;
            while (search.next());
        },
        EIO, "E/A-Fehler 5");
    EXPECT_EQ(listed, 200);
}

// A folder that cannot be opened at all is no error: it holds nothing to search.
TEST(FaultyFileSystem, FolderThatCannotBeOpenedIsNoError)
{
    TempFolder dir;
    dir.file("a.xml", "<a/>");
    FAULTFS_MOUNT_OR_SKIP(fs, dir.path(), "opendir-error / EIO always\n");
    DirectorySearch search;
    EXPECT_FALSE(search.start(fs.mountPoint() + "/"));
    EXPECT_FALSE(search.isOpen());
}

} // namespace
