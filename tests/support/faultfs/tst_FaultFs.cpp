// Each faultfs rule, seen through the plain POSIX calls a program makes.

#include "FaultFs.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Both results of a call: what it returned and the errno it left.
struct Outcome {
    // The descriptor that open returned, or -1. It is wider than int, so the tests cast it back
    // before they pass it to a system call.
    long result;
    // Stays 0 after a success, so an errno left by an earlier call is not taken for a failure.
    int error;
};

// Opens path once, without a retry, so that an injected EINTR reaches the test. The mode 0644
// counts only with O_CREAT. On success the caller owns the descriptor and has to close it, as an
// open file keeps a mount busy.
Outcome openFile(const std::string& path, int flags = O_RDONLY)
{
    errno = 0;
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    return {fd, fd < 0 ? errno : 0};
}

// On a failed read, bytes keeps what had arrived before the error.
struct Contents {
    std::string bytes;
    int error = 0;
};

// Reads from the current offset until read returns 0, so the end is found without asking for the
// size, which some rules falsify. The first error ends the loop, EINTR and EAGAIN included,
// because a retry would hide an injected error. The descriptor stays open for the caller.
Contents readToEnd(int fd)
{
    Contents out;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            out.error = errno;
            return out;
        }
        if (got == 0)
            return out;
        // Only the bytes that really came are added, so short reads do no harm. With full reads,
        // a.xml of a little over 20000 bytes takes four buffers of 4096, a fifth part and the
        // final 0.
        out.bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

struct Listing {
    std::vector<std::string> names; // without "." and ".."
    int entries = 0;                // everything readdir returned, "." and ".." included
    int error = 0;                  // errno when readdir returned NULL
};

Listing list(const std::string& dir)
{
    Listing out;
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        // A failed opendir uses the same field as a failed readdir. They differ in entries: 0
        // here, but 2 when readdir fails right after "." and "..".
        out.error = errno;
        return out;
    }
    for (;;) {
        // readdir returns NULL both at the end and on an error, and leaves errno alone at the end.
        // Without this reset an old errno would turn a complete listing into a failed one.
        errno = 0;
        const dirent* entry = ::readdir(d);
        if (!entry) {
            // Saved before closedir, which may change errno.
            out.error = errno;
            break;
        }
        ++out.entries;
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            out.names.push_back(name);
    }
    ::closedir(d);
    return out;
}

// Compares whole lines, where indexOf is content with a matching start.
bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Position of the first line that starts with prefix, or npos.
std::size_t indexOf(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // With start position 0, rfind can match only at the beginning, so a "delay open" line is
        // not found when looking for "open".
        if (lines[i].rfind(prefix, 0) == 0)
            return i;
    }
    return std::string::npos;
}

// Well-formed text of a little over 20000 bytes. Its length matters: the offset test reads two
// full blocks of 4096 from it, and the stale size of 100 has to be far too small.
std::string bigText()
{
    std::string text = "<?xml version=\"1.0\"?>\n<root>\n";
    // The running number makes the blocks differ from each other, so data delivered from a wrong
    // offset cannot compare equal.
    for (int i = 0; text.size() < 20000; ++i)
        text += "  <item n=\"" + std::to_string(i) + "\">some text to search</item>\n";
    return text + "</root>\n";
}

// Gives each test its own source folder on the real disk. The mount is made in the test body, as
// the rules differ from test to test, and being a local object it is gone before TearDown deletes
// the source.
class FaultFsTest : public ::testing::Test {
protected:
    // Leaves seven names in the top folder: a.xml, b.xml, fast.xml, fifo, link.xml, slow.xml and
    // sub. The readdir tests count and list them, so a new entry here changes their expected
    // values.
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset. mkdtemp needs the six X at the very end and overwrites
        // them in place, which is why the string must be writable.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/faultfs-source-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        source_ = pattern;
        write("a.xml", bigText());
        write("b.xml", "<b/>\n");
        write("slow.xml", "<slow/>\n");
        write("fast.xml", "<fast/>\n");
        std::filesystem::create_directory(source_ + "/sub");
        write("sub/c.xml", "<c/>\n");
        // The target is relative, so the link leads to a.xml in the same folder, whether it is
        // seen in the source or through the mount.
        std::filesystem::create_symlink("a.xml", source_ + "/link.xml");
        ASSERT_EQ(::mkfifo((source_ + "/fifo").c_str(), 0644), 0);
    }

    // remove_all deletes link.xml itself and does not follow it.
    void TearDown() override { std::filesystem::remove_all(source_); }

    // Replaces a file that exists. The temporary stream is closed at the end of the statement, so
    // the text has been handed to the system before the next step looks at it.
    void write(const std::string& name, const std::string& text)
    {
        std::ofstream(source_ + "/" + name, std::ios::binary) << text;
    }

    // Reads from the source and not through the mount, which makes it the expected value for what
    // the mount delivers. Inside the tests plain read means this helper and ::read the system
    // call, so the colons must stay.
    std::string read(const std::string& name)
    {
        std::ifstream in(source_ + "/" + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::string source_;
};

// A bad rule is a bug in the test; a machine without FUSE is a reason to skip.
#define MOUNT_OR_SKIP(fs, rules)                                                                                       \
    faultfs::FaultFs fs(SUCH_FAULTFS, source_, rules);                                                                 \
    if (fs.rulesRejected())                                                                                            \
        FAIL() << fs.whyUnavailable();                                                                                 \
    if (!fs.available())                                                                                               \
    GTEST_SKIP() << "faultfs unavailable: " << fs.whyUnavailable()

TEST_F(FaultFsTest, MirrorsTheSourceReadOnly)
{
    // Without rules the mount should be a plain read-only copy of the source.
    MOUNT_OR_SKIP(fs, "");
    const auto file = openFile(fs.path("a.xml"));
    ASSERT_GE(file.result, 0) << std::strerror(file.error);
    const auto contents = readToEnd(static_cast<int>(file.result));
    ::close(static_cast<int>(file.result));
    EXPECT_EQ(contents.bytes, read("a.xml"));

    // lstat is used so that link.xml is reported as a link; stat would follow it and report the
    // regular file a.xml.
    struct stat st {};
    ASSERT_EQ(::lstat(fs.path("sub").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    ASSERT_EQ(::lstat(fs.path("link.xml").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::lstat(fs.path("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // readlink adds no terminating zero. The cleared buffer, filled at most up to its last byte
    // but one, provides it.
    char target[64] = {};
    ASSERT_EQ(::readlink(fs.path("link.xml").c_str(), target, sizeof target - 1), 5);
    EXPECT_STREQ(target, "a.xml");
    EXPECT_EQ(list(fs.path("sub")).names, std::vector<std::string>{"c.xml"});

    EXPECT_EQ(openFile(fs.path("b.xml"), O_WRONLY).error, EROFS);
    // O_CREAT with a name that does not exist checks creation, while the line above checks writing
    // to an existing file.
    EXPECT_EQ(openFile(fs.path("new.xml"), O_WRONLY | O_CREAT).error, EROFS);
    EXPECT_EQ(::unlink(fs.path("b.xml").c_str()), -1);
    EXPECT_EQ(errno, EROFS);
    EXPECT_EQ(::mkdir(fs.path("dir").c_str(), 0755), -1);
    EXPECT_EQ(errno, EROFS);
    EXPECT_EQ(::rename(fs.path("b.xml").c_str(), fs.path("c.xml").c_str()), -1);
    EXPECT_EQ(errno, EROFS);
}

TEST_F(FaultFsTest, StaleSizeReportsTheSizeButReadsToTheRealEnd)
{
    // Covers both directions: a.xml claims 100 bytes and has over 20000, b.xml claims 1000000 and
    // has 5.
    MOUNT_OR_SKIP(fs, "stale-size a.xml 100\nstale-size b.xml 1000000\n");
    struct stat st {};
    ASSERT_EQ(::stat(fs.path("a.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 100);

    const auto file = openFile(fs.path("a.xml"));
    ASSERT_GE(file.result, 0) << std::strerror(file.error);
    // Asked again through the descriptor, so the false size has to survive the open as well.
    ASSERT_EQ(::fstat(static_cast<int>(file.result), &st), 0);
    EXPECT_EQ(st.st_size, 100);
    const auto contents = readToEnd(static_cast<int>(file.result));
    ::close(static_cast<int>(file.result));
    EXPECT_EQ(contents.error, 0);
    EXPECT_GT(contents.bytes.size(), 100u);
    EXPECT_EQ(contents.bytes, read("a.xml"));

    ASSERT_EQ(::stat(fs.path("b.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 1000000);
    const auto larger = openFile(fs.path("b.xml"));
    ASSERT_GE(larger.result, 0);
    // The end comes after the 5 real bytes, without an error and without padding up to the size
    // reported.
    EXPECT_EQ(readToEnd(static_cast<int>(larger.result)).bytes, "<b/>\n");
    ::close(static_cast<int>(larger.result));
}

// One errno as a rule spells it and the value the program must then see. The spelling may be a
// name, an alias or a plain number.
struct ErrnoCase {
    const char* spelling;
    int expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ErrnoCase. Without it a failure would print the bytes of the struct.
void PrintTo(const ErrnoCase& value, std::ostream* out)
{
    *out << value.spelling;
}

// A readable suffix for each case: "EIO" stays as it is and "4" becomes "Number4". The suffix must
// be unique within the suite and may hold only letters, digits and underscores.
std::string testName(const ::testing::TestParamInfo<ErrnoCase>& info)
{
    const std::string spelling = info.param.spelling;
    return spelling.front() == 'E' ? spelling : "Number" + spelling;
}

// Adds the errno parameter to the fixture, so every case gets a fresh source folder and its own
// mount.
class OpenErrorTest : public FaultFsTest, public ::testing::WithParamInterface<ErrnoCase> {};

TEST_P(OpenErrorTest, OpenSeesTheErrnoCountTimesThenSucceeds)
{
    const auto param = GetParam();
    MOUNT_OR_SKIP(fs, std::string("open-error b.xml ") + param.spelling + " 2\n");
    // The rule ends in 2, so attempts 0 and 1 fail and the third open has to work and deliver the
    // real contents.
    for (int i = 0; i < 2; ++i) {
        const auto attempt = openFile(fs.path("b.xml"));
        EXPECT_EQ(attempt.result, -1) << "attempt " << i;
        EXPECT_EQ(attempt.error, param.expected) << "attempt " << i << ": " << std::strerror(attempt.error);
    }
    const auto third = openFile(fs.path("b.xml"));
    ASSERT_GE(third.result, 0) << std::strerror(third.error);
    EXPECT_EQ(readToEnd(static_cast<int>(third.result)).bytes, "<b/>\n");
    ::close(static_cast<int>(third.result));
    // Other files are untouched.
    const auto other = openFile(fs.path("a.xml"));
    EXPECT_GE(other.result, 0);
    if (other.result >= 0)
        ::close(static_cast<int>(other.result));
}

// The last case gives the number in place of the name: on Linux EINTR is 4, so both spellings must
// lead to the same errno.
INSTANTIATE_TEST_SUITE_P(Errnos, OpenErrorTest,
                         ::testing::Values(ErrnoCase{"EINTR", EINTR}, ErrnoCase{"EIO", EIO},
                                           ErrnoCase{"EACCES", EACCES}, ErrnoCase{"EAGAIN", EAGAIN},
                                           ErrnoCase{"4", EINTR}),
                         testName);

class ReadErrorTest : public FaultFsTest, public ::testing::WithParamInterface<ErrnoCase> {};

// The failed read must not move the file offset. If it did, the text read afterwards would lack
// its beginning and differ from the source.
TEST_P(ReadErrorTest, ReadSeesTheErrnoThenTheDataFromTheSamePlace)
{
    const auto param = GetParam();
    MOUNT_OR_SKIP(fs, std::string("read-error a.xml ") + param.spelling + " 1\n");
    const auto file = openFile(fs.path("a.xml"));
    ASSERT_GE(file.result, 0) << std::strerror(file.error);
    const int fd = static_cast<int>(file.result);
    char buffer[4096];
    errno = 0;
    EXPECT_EQ(::read(fd, buffer, sizeof buffer), -1);
    EXPECT_EQ(errno, param.expected) << std::strerror(errno);
    const auto rest = readToEnd(fd);
    ::close(fd);
    EXPECT_EQ(rest.error, 0);
    EXPECT_EQ(rest.bytes, read("a.xml"));
}

// EWOULDBLOCK is expected as EAGAIN because the two have the same value on Linux.
INSTANTIATE_TEST_SUITE_P(Errnos, ReadErrorTest,
                         ::testing::Values(ErrnoCase{"EAGAIN", EAGAIN}, ErrnoCase{"EINTR", EINTR},
                                           ErrnoCase{"EIO", EIO}, ErrnoCase{"EWOULDBLOCK", EAGAIN}),
                         testName);

TEST_F(FaultFsTest, ReadErrorWaitsForItsOffset)
{
    // The 1 is the count and 4096 the offset. The read of bytes 0 to 4095 passes, the one starting
    // at 4096 fails once, and its repetition delivers bytes 4096 to 8191.
    MOUNT_OR_SKIP(fs, "read-error a.xml EIO 1 4096\n");
    const auto file = openFile(fs.path("a.xml"));
    ASSERT_GE(file.result, 0);
    const int fd = static_cast<int>(file.result);
    char buffer[4096];
    EXPECT_EQ(::read(fd, buffer, sizeof buffer), 4096);
    errno = 0;
    EXPECT_EQ(::read(fd, buffer, sizeof buffer), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(::read(fd, buffer, sizeof buffer), 4096);
    EXPECT_EQ(std::string(buffer, 4096), read("a.xml").substr(4096, 4096));
    ::close(fd);
}

TEST_F(FaultFsTest, ReaddirFailsAfterTheGivenNumberOfNames)
{
    MOUNT_OR_SKIP(fs, "readdir-error EIO 3\n");
    const auto listing = list(fs.mountPoint());
    EXPECT_EQ(listing.error, EIO) << std::strerror(listing.error);
    // "." and ".." come first and are not counted; the names come in byte order.
    EXPECT_EQ(listing.entries, 5);
    EXPECT_EQ(listing.names, (std::vector<std::string>{"a.xml", "b.xml", "fast.xml"}));
    // Only the root is affected by default.
    EXPECT_EQ(list(fs.path("sub")).error, 0);
}

TEST_F(FaultFsTest, ReaddirErrorLandsExactlyAcrossSeveralBatches)
{
    // Long names so that the listing needs several getdents64 calls.
    std::vector<std::string> expected;
    // The names SetUp has made; together with the 600 below the folder holds 607.
    for (const auto& name : {"a.xml", "b.xml", "fast.xml", "fifo", "link.xml", "slow.xml", "sub"})
        expected.push_back(name);
    for (int i = 0; i < 600; ++i) {
        char name[96];
        // The name has 56 characters, which makes a directory record of 80 bytes, so 500 of them
        // need about 40000 bytes. Four digits with leading zeros keep byte order and number order
        // the same.
        std::snprintf(name, sizeof name, "file-with-a-rather-long-name-to-fill-the-buffer-%04d.xml", i);
        write(name, "<x/>\n");
        expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());
    // What is left is a.xml, b.xml, fast.xml, fifo and the long names 0000 to 0495. link.xml,
    // slow.xml and sub sort after those and fall away.
    expected.resize(500);

    MOUNT_OR_SKIP(fs, "readdir-error EIO 500\n");
    const auto listing = list(fs.mountPoint());
    EXPECT_EQ(listing.error, EIO) << std::strerror(listing.error);
    EXPECT_EQ(listing.entries, 502);
    EXPECT_EQ(listing.names, expected);
    const auto log = fs.logLines();
    // Counts the log lines of the root listing that did not end in the error; each stands for one
    // batch served.
    const auto batches = std::count_if(log.begin(), log.end(), [](const std::string& line) {
        return line.rfind("readdir / ", 0) == 0 && line.find("EIO") == std::string::npos;
    });
    EXPECT_GE(batches, 2) << "the listing fit one batch, so the batch boundary was not exercised";
    // The log counts "." and ".." too, so 500 names appear as 502.
    EXPECT_TRUE(contains(log, "readdir / 502 EIO"));
}

TEST_F(FaultFsTest, ReaddirErrorWithCountFailsOnlyThatManyListings)
{
    // In the first rule one name is let through and one listing fails. The second lets no name
    // through in sub and never stops failing.
    MOUNT_OR_SKIP(fs, "readdir-error EIO 1 1\nreaddir-error ESTALE 0 always sub\n");
    const auto first = list(fs.mountPoint());
    EXPECT_EQ(first.error, EIO);
    EXPECT_EQ(first.names.size(), 1u);
    const auto second = list(fs.mountPoint());
    EXPECT_EQ(second.error, 0);
    // All seven names of the source folder: the count is used up after the first listing.
    EXPECT_EQ(second.names.size(), 7u);
    for (int i = 0; i < 2; ++i) {
        const auto sub = list(fs.path("sub"));
        EXPECT_EQ(sub.error, ESTALE);
        // Just "." and "..", which are delivered even when the error is set to come after 0 names.
        EXPECT_EQ(sub.entries, 2);
    }
}

TEST_F(FaultFsTest, OpendirErrorFailsTheFirstOpensOfTheFolder)
{
    MOUNT_OR_SKIP(fs, "opendir-error sub EACCES 1\n");
    errno = 0;
    EXPECT_EQ(::opendir(fs.path("sub").c_str()), nullptr);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(list(fs.path("sub")).names, std::vector<std::string>{"c.xml"});
}

TEST_F(FaultFsTest, StaleSizeForEverIsNeverRenewed)
{
    MOUNT_OR_SKIP(fs, "stale-size a.xml 100 always\n");
    const auto file = openFile(fs.path("a.xml"));
    ASSERT_GE(file.result, 0) << std::strerror(file.error);
    // The size is asked for after this read to the end, so it has to stay at 100 although more
    // than 20000 bytes came through the same descriptor.
    EXPECT_EQ(readToEnd(static_cast<int>(file.result)).bytes, read("a.xml"));
    struct stat st {};
    ASSERT_EQ(::fstat(static_cast<int>(file.result), &st), 0);
    ::close(static_cast<int>(file.result));
    EXPECT_EQ(st.st_size, 100);
}

// As on a share: every call waits, and what was served is counted, with how
// many calls were in flight.
TEST_F(FaultFsTest, LatencyDelaysAndCountsEveryCall)
{
    MOUNT_OR_SKIP(fs, "latency 20000\n");
    // Besides showing that a report exists, this call starts the counters afresh, so what happened
    // while mounting is not in the numbers below.
    ASSERT_FALSE(fs.traffic().empty());
    const auto started = Clock::now();
    struct stat st {};
    ASSERT_EQ(::stat(fs.path("a.xml").c_str(), &st), 0);
    // A lower bound only: a slow machine makes it longer, never shorter.
    EXPECT_GE(Clock::now() - started, milliseconds(20));
    const auto file = openFile(fs.path("a.xml"));
    ASSERT_GE(file.result, 0) << std::strerror(file.error);
    EXPECT_EQ(readToEnd(static_cast<int>(file.result)).bytes, read("a.xml"));
    ::close(static_cast<int>(file.result));
    const auto served = fs.traffic();
    EXPECT_GE(served.at("getattr"), 2);
    EXPECT_EQ(served.at("open"), 1);
    EXPECT_GE(served.at("read"), 1);
    // The total must be the sum of these five kinds, so a call counted in just one of the two
    // places fails here. The function at throws when a kind is missing from the report.
    EXPECT_EQ(served.at("ops"),
              served.at("getattr") + served.at("open") + served.at("read") + served.at("opendir")
                  + served.at("readdir"));
    EXPECT_GE(served.at("inflight_max"), 1);
    EXPECT_GT(served.at("inflight_busy_avg"), 0.99);
    // Counted afresh from the last report. Only what this test does: any
    // other process that lists the volumes looks at the mount (getattr),
    // but none opens or reads a file on it.
    const auto since = fs.traffic();
    EXPECT_EQ(since.at("open"), 0);
    EXPECT_EQ(since.at("read"), 0);
}

TEST_F(FaultFsTest, OpenDelayHoldsTheOpenForAtLeastTheDelay)
{
    MOUNT_OR_SKIP(fs, "open-delay slow.xml 300\n");
    const auto started = Clock::now();
    const auto file = openFile(fs.path("slow.xml"));
    const auto returned = Clock::now();
    ASSERT_GE(file.result, 0) << std::strerror(file.error);
    ::close(static_cast<int>(file.result));
    // A lower bound only: a slow machine makes it longer, never shorter.
    EXPECT_GE(returned - started, milliseconds(300));
    const auto log = fs.logLines();
    // The number at the end is the delay in milliseconds, as in the rule. This line has to be in
    // the log before the open is finished.
    const auto delay = indexOf(log, "delay open /slow.xml 300");
    const auto done = indexOf(log, "open /slow.xml ok");
    ASSERT_NE(delay, std::string::npos);
    ASSERT_NE(done, std::string::npos);
    EXPECT_LT(delay, done);
}

TEST_F(FaultFsTest, AStalledOpenDoesNotStallOtherFilesAndUnmountEndsIt)
{
    // An optional, because the unmount has to happen in the middle of the test. An object made by
    // MOUNT_OR_SKIP would live to the end of the body.
    std::optional<faultfs::FaultFs> fs;
    // Far longer than any test: it can only end through the unmount.
    fs.emplace(SUCH_FAULTFS, source_, "open-delay slow.xml 600000\n");
    if (fs->rulesRejected())
        FAIL() << fs->whyUnavailable();
    if (!fs->available())
        GTEST_SKIP() << "faultfs unavailable: " << fs->whyUnavailable();

    std::atomic<bool> slowReturned{false};
    // The path is copied into the thread, since fs is destroyed while the thread may still be
    // inside open.
    std::thread slow([path = fs->path("slow.xml"), &slowReturned] {
        const auto file = openFile(path);
        if (file.result >= 0)
            ::close(static_cast<int>(file.result));
        slowReturned = true;
    });
    // From here on the slow open is known to be held inside faultfs, so the calls that follow
    // really run beside it. Without the wait they could finish before it had started.
    ASSERT_TRUE(fs->waitForLogLine("delay open /slow.xml 600000")) << "the open never reached faultfs";

    const auto fast = openFile(fs->path("fast.xml"));
    ASSERT_GE(fast.result, 0) << std::strerror(fast.error);
    EXPECT_EQ(readToEnd(static_cast<int>(fast.result)).bytes, "<fast/>\n");
    ::close(static_cast<int>(fast.result));
    EXPECT_EQ(list(fs->mountPoint()).error, 0);
    EXPECT_FALSE(slowReturned) << "the stalled open returned while the other file was read";

    // Copied first, because fs can no longer be asked after the reset.
    const std::string mountPoint = fs->mountPoint();
    // Must come before the join: the unmount is what ends the open, and the other order would wait
    // for the whole 600000 ms, ten minutes.
    fs.reset();
    slow.join();
    EXPECT_TRUE(slowReturned);
    EXPECT_FALSE(faultfs::detail::fuseMountedAt(mountPoint));
}

TEST_F(FaultFsTest, ReadDelayHoldsEachRead)
{
    MOUNT_OR_SKIP(fs, "read-delay b.xml 200\n");
    const auto file = openFile(fs.path("b.xml"));
    ASSERT_GE(file.result, 0);
    char buffer[64];
    // The clock starts after the open, so the time measured belongs to the read alone.
    const auto started = Clock::now();
    EXPECT_EQ(::read(static_cast<int>(file.result), buffer, sizeof buffer), 5);
    EXPECT_GE(Clock::now() - started, milliseconds(200));
    ::close(static_cast<int>(file.result));
    const auto log = fs.logLines();
    // The numbers are the offset 0, the 64 bytes asked for and the delay of 200 ms. The later read
    // line ends in 5, the bytes delivered.
    const auto delay = indexOf(log, "delay read /b.xml 0 64 200");
    const auto done = indexOf(log, "read /b.xml 0 64 5");
    ASSERT_NE(delay, std::string::npos);
    ASSERT_NE(done, std::string::npos);
    EXPECT_LT(delay, done);
}

TEST_F(FaultFsTest, LogNamesTheOpenedFilesInOrder)
{
    // Direct I/O hands each read on with the length the program gave, so the log can show the 100
    // bytes asked for.
    MOUNT_OR_SKIP(fs, "direct-io *.xml\n");
    for (const char* name : {"b.xml", "sub/c.xml", "fast.xml"}) {
        const auto file = openFile(fs.path(name));
        ASSERT_GE(file.result, 0);
        char buffer[100];
        EXPECT_GT(::read(static_cast<int>(file.result), buffer, sizeof buffer), 0);
        ::close(static_cast<int>(file.result));
    }
    // release is sent after close returns, so it is waited for.
    EXPECT_TRUE(fs.waitForLogLine("release /fast.xml"));
    const auto log = fs.logLines();
    std::vector<std::string> opens;
    for (const auto& line : log) {
        if (line.rfind("open ", 0) == 0)
            opens.push_back(line);
    }
    EXPECT_EQ(opens, (std::vector<std::string>{"open /b.xml ok", "open /sub/c.xml ok", "open /fast.xml ok"}));
    EXPECT_TRUE(contains(log, "read /b.xml 0 100 5"));
    EXPECT_TRUE(contains(log, "release /b.xml"));
    EXPECT_LT(indexOf(log, "open /b.xml"), indexOf(log, "read /b.xml"));
}

TEST_F(FaultFsTest, PatternsMatchEveryFileAndCountPerFile)
{
    // The star has to match sub/c.xml too, and the line starting with # has to be skipped. With
    // one count shared by all files, a.xml would use it up and the first open of b.xml would
    // succeed.
    MOUNT_OR_SKIP(fs, "# every file fails once\nopen-error * EIO 1\n");
    for (const char* name : {"a.xml", "b.xml", "sub/c.xml"}) {
        EXPECT_EQ(openFile(fs.path(name)).error, EIO) << name;
        const auto again = openFile(fs.path(name));
        EXPECT_GE(again.result, 0) << name;
        if (again.result >= 0)
            ::close(static_cast<int>(again.result));
    }
}

TEST_F(FaultFsTest, NamesWithSpacesAreEscaped)
{
    write("with space.xml", "<s/>\n");
    // A space separates the words of a rule, so the one in the name is written as \040, the octal
    // code of the space. The log uses the same form.
    MOUNT_OR_SKIP(fs, "open-error " + faultfs::escape("with space.xml") + " EIO 1\n");
    EXPECT_EQ(openFile(fs.path("with space.xml")).error, EIO);
    EXPECT_TRUE(contains(fs.logLines(), "open /with\\040space.xml EIO"));
}

TEST_F(FaultFsTest, ABadRuleIsReportedAsRejected)
{
    {
        // Skips the test where FUSE does not work at all, as a refused rule could not be told
        // apart there. The braces end this mount before the next object is made.
        MOUNT_OR_SKIP(probe, "");
    }
    // Built without MOUNT_OR_SKIP, which would turn the expected rejection into a failure.
    faultfs::FaultFs fs(SUCH_FAULTFS, source_, "open-error b.xml ENOSUCH 1\n");
    EXPECT_FALSE(fs.available());
    EXPECT_TRUE(fs.rulesRejected());
    EXPECT_NE(fs.whyUnavailable().find("ENOSUCH"), std::string::npos) << fs.whyUnavailable();
}

TEST_F(FaultFsTest, AMissingBinaryIsUnavailableNotRejected)
{
    // Needs no FUSE and therefore no skip: the start of the program already fails.
    faultfs::FaultFs fs("/nonexistent/faultfs", source_, "");
    EXPECT_FALSE(fs.available());
    EXPECT_FALSE(fs.rulesRejected());
    EXPECT_TRUE(fs.mountPoint().empty());
    EXPECT_NE(fs.whyUnavailable().find("/nonexistent/faultfs"), std::string::npos) << fs.whyUnavailable();
}

TEST_F(FaultFsTest, TwoMountsLiveSideBySideAndLeaveNothingBehind)
{
    // Declared outside the braces, so the paths are still known once both mounts are gone.
    std::string first;
    std::string second;
    {
        MOUNT_OR_SKIP(one, "open-error a.xml EIO always\n");
        MOUNT_OR_SKIP(two, "");
        first = one.mountPoint();
        second = two.mountPoint();
        EXPECT_NE(first, second);
        // The rule belongs to the first mount alone, so the same file must open through the second
        // although both show one source.
        EXPECT_EQ(openFile(one.path("a.xml")).error, EIO);
        const auto file = openFile(two.path("a.xml"));
        EXPECT_GE(file.result, 0);
        if (file.result >= 0)
            ::close(static_cast<int>(file.result));
    }
    for (const auto& mountPoint : {first, second}) {
        EXPECT_FALSE(faultfs::detail::fuseMountedAt(mountPoint)) << mountPoint;
        // The folder above the mount point has to be removed as well, not just unmounted from
        // below.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(mountPoint).parent_path())) << mountPoint;
    }
}

} // namespace
