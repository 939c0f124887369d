/*
 * Checks the text file's POSIX side, where the outcome depends on which system calls are made and
 * how they fail. Small replacement functions are put into the table sys::calls() to record flags
 * or to fail on purpose, passing on to realCalls() where the real work is still wanted. Other
 * tests swap files and folders between listing and opening. The last group reads through a mounted
 * file system that produces faults by rule, following the same route of listing, opening from the
 * listing and reading to the end.
 */
#include "platform/DirectorySearch.h"
#include "platform/InOutError.h"
#include "platform/SysCalls.h"
#include "platform/TextFile.h"
#include "search/match/LineSearcher.h"
#include "support/CallsOverride.h"
#include "support/CoreFixtures.h"
#include "support/FaultFsMount.h"
#include "support/SeamHooks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using platform::DirectorySearch;
using platform::TextFile;
using support::expectInOutError;
using support::randomBytes;
using support::readAll;
using support::TempFolder;
namespace sys = platform::sys;

namespace {

TEST(TextFile, FifoIsNoTextFileAndDoesNotBlock)
{
    TempFolder dir;
    const std::string path = dir.at("pipe.xml");
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    TextFile f;
    // Without a writer a blocking open would wait forever.
    EXPECT_FALSE(f.open(path));
    EXPECT_FALSE(f.isOpen());
}

// Entries are opened in the folder that was listed, even when its path
// names another folder by the time an entry is opened.
TEST(TextFile, ListedEntryIsOpenedInTheListedFolder)
{
    TempFolder dir;
    dir.folder("listed");
    TempFolder other;
    {
        std::ofstream(dir.at("listed/a.xml"), std::ios::binary) << "eins";
    }
    platform::DirectorySearch search;
    ASSERT_TRUE(search.start(dir.at("listed/")));
    // The listed folder now lives elsewhere and a new one takes its old path, with a different
    // a.xml in it. Opening by path would read "zwei"; only opening relative to the folder held by
    // the search still gives "eins".
    ASSERT_EQ(::rename(dir.at("listed").c_str(), other.at("moved").c_str()), 0);
    dir.folder("listed");
    {
        std::ofstream(dir.at("listed/a.xml"), std::ios::binary) << "zwei";
    }
    TextFile f;
    ASSERT_TRUE(f.open(search));
    EXPECT_EQ(readAll(f, 64), "eins");
}

TEST(TextFile, ListedEntryReplacedBySocketIsNoTextFile)
{
    support::ListedFile listed;
    ASSERT_EQ(::unlink(listed.path.c_str()), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a short fixed array. Strictly less leaves room for the terminator that the copy
    // below includes.
    ASSERT_LT(listed.path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, listed.path.c_str(), listed.path.size() + 1);
    // Binding creates the socket's entry in the folder, under the name that was listed as a file.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    TextFile f;
    // Unlike a folder, a socket cannot be opened with open() at all. That failure still has to
    // come out as false and not as an exception.
    EXPECT_FALSE(f.open(listed.search));
    EXPECT_FALSE(f.isOpen());
    ::close(sock);
}

// Seam replacements: plain functions, so their state lives here.
int g_openFlags = -1;
int g_readCalls = 0;
// Set by the test before the call; the replacement's fixed signature leaves no other way to pass
// it in.
int g_failErrno = 0;

int recordingOpen(int folder, const char* path, int flags)
{
    // Notes the flags and then really opens, so the test can go on with a working file.
    g_openFlags = flags;
    return sys::realCalls().openAt(folder, path, flags);
}

int failingOpen(int, const char*, int)
{
    errno = g_failErrno;
    return -1;
}

int failingFstat(int, struct stat*)
{
    errno = EIO;
    return -1;
}

ssize_t failingRead(int, void*, size_t)
{
    errno = EIO;
    return -1;
}

ssize_t interruptedRead(int fd, void* buf, size_t n)
{
    // Odd calls are interrupted and even ones go through, so each read needs exactly one retry.
    // The count has to start at 0 for the first call to fail.
    if (++g_readCalls % 2 == 1) {
        errno = EINTR;
        return -1;
    }
    return sys::realCalls().read(fd, buf, n);
}

TEST(TextFile, OpensReadOnly)
{
    TempFolder dir;
    const std::string path = dir.file("a.xml", "content");
    support::CallsOverride restore;
    // The table is shared by the whole program, so the replacement must not outlast this test.
    sys::calls().openAt = &recordingOpen;
    g_openFlags = -1;
    TextFile f;
    ASSERT_TRUE(f.open(path));
    // The access mode is a field of several bits, and O_RDONLY is 0 on Linux, so it has to be
    // masked out and compared, not tested as a bit.
    EXPECT_EQ(g_openFlags & O_ACCMODE, O_RDONLY);
    EXPECT_EQ(g_openFlags & (O_CREAT | O_TRUNC | O_APPEND), 0);
    // Without close-on-exec a program started meanwhile would inherit the descriptor. Without
    // O_NONBLOCK, opening a FIFO that has no writer would hang.
    EXPECT_NE(g_openFlags & O_CLOEXEC, 0);
    EXPECT_NE(g_openFlags & O_NONBLOCK, 0);
}

struct OpenFailure {
    const char* name;
    int err;
    int code;
    std::string message;
};

class OpenFails : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(OpenFails, ThrowsTheMappedError)
{
    const OpenFailure& c = GetParam();
    TempFolder dir;
    // The file exists and is readable, so the error can come only from the replaced call.
    const std::string path = dir.file("a.xml", "content");
    support::CallsOverride restore;
    sys::calls().openAt = &failingOpen;
    g_failErrno = c.err;
    TextFile f;
    expectInOutError([&] { f.open(path); }, c.code, c.message);
    EXPECT_FALSE(f.isOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenFails,
    ::testing::Values(OpenFailure{"AccessDenied", EACCES, platform::kAccessDenied, "Dateizugriff verweigert"},
                      OpenFailure{"TooManyFiles", EMFILE, platform::kTooManyOpenFiles, "Zu viele geöffnete Dateien"},
                      OpenFailure{"InputOutput", EIO, EIO, "E/A-Fehler 5"}),
    [](const ::testing::TestParamInfo<OpenFailure>& info) { return info.param.name; });

TEST(TextFile, FailingFstatThrowsAndCloses)
{
    TempFolder dir;
    const std::string path = dir.file("a.xml", "content");
    support::CallsOverride restore;
    // The open itself succeeds, so there is already a descriptor when fstat fails. It has to be
    // closed before the exception leaves, which the count of 1 shows while f still exists.
    sys::calls().fstat = &failingFstat;
    support::CloseHook counting;
    TextFile f;
    expectInOutError([&] { f.open(path); }, EIO, "E/A-Fehler 5");
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(support::closes().load(), 1);
}

TEST(TextFile, FailingRead)
{
    TempFolder dir;
    const std::string path = dir.file("a.xml", "content");
    TextFile f;
    ASSERT_TRUE(f.open(path));
    // Replaced only after the file is open. The error must be thrown, because a result of 0 would
    // look like the end of the file.
    support::CallsOverride restore;
    sys::calls().read = &failingRead;
    char buf[16];
    expectInOutError([&] { f.read(buf, sizeof buf); }, EIO, "E/A-Fehler 5");
}

TEST(TextFile, InterruptedReadIsRetried)
{
    TempFolder dir;
    const std::string content = randomBytes(5000);
    const std::string path = dir.file("a.xml", content);
    TextFile f;
    ASSERT_TRUE(f.open(path));
    support::CallsOverride restore;
    sys::calls().read = &interruptedRead;
    g_readCalls = 0;
    // An interruption taken for the end would give a short text, and one taken for an error would
    // throw.
    EXPECT_EQ(readAll(f, 1024), content);
}

// ---- On a file system that misbehaves as network and FUSE file systems
// do, made by faultfs (a FUSE mirror with fault rules) ----

std::string bigWithTextAtEnd()
{
    // 614400 bytes in lines of 100 letters, with line ends at 100, 201, 302 and so on. The
    // searched text comes after them, in the last 10 bytes, so whoever stops early misses it.
    std::string content(600 * 1024, 'x');
    for (std::size_t i = 100; i < content.size(); i += 101)
        content[i] = '\n';
    return content + "\n<nadel/>\n";
}

// The file as the run reads it: listed, opened relative to the listing.
std::string readListed(const std::string& folder)
{
    DirectorySearch search;
    // The failures come back as texts that no test file contains, so a comparison fails with its
    // reason visible.
    if (!search.start(folder + "/"))
        return "(not listed)";
    TextFile file;
    if (!file.open(search))
        return "(not opened)";
    std::string all = readAll(file, TextFile::kBlockSize);
    file.close();
    return all;
}

TEST(TextFileOnFaultFs, StaleSizeIsReadToTheEnd)
{
    TempFolder dir;
    const std::string content = bigWithTextAtEnd();
    dir.file("a.xml", content);
    FAULTFS_MOUNT_OR_SKIP(fs, dir.path(), "stale-size a.xml 16\n");
    struct stat st {};
    // Makes sure that the fault is in effect. With the true size reported, the test would pass
    // without proving anything.
    ASSERT_EQ(::stat(fs.path("a.xml").c_str(), &st), 0);
    ASSERT_EQ(st.st_size, 16);

    const std::string got = readListed(fs.mountPoint());
    // A reader that relied on the reported size would stop after 16 bytes instead of 614410.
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
    // Comparing the whole content also catches a retry that drops a block or reads one twice.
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
TEST(TextFileOnFaultFs, EndlessInterruptsEndInAnError)
{
    TempFolder dir;
    dir.file("a.xml", "<a/>");
    FAULTFS_MOUNT_OR_SKIP(fs, dir.path(), "open-error a.xml EINTR always\n");
    DirectorySearch search;
    // The rule concerns opening a.xml only, so the folder can still be listed and the error has to
    // come from the open below.
    ASSERT_TRUE(search.start(fs.mountPoint() + "/"));
    TextFile file;
    // The retries have to be limited for this to return at all. EINTR is 4, the same number as the
    // code for too many open files, but it is not mapped and so keeps the general text.
    expectInOutError([&] { file.open(search); }, EINTR, "E/A-Fehler 4");
}

} // namespace
