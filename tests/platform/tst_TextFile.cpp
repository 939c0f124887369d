/*
 * Checks that TextFile reads a file byte for byte, refuses what is no regular file, and turns
 * system errors into EInOutError with the right code and German message. Plain cases run on real
 * files in a TempDir; failures that are hard to provoke come from replacing entries in the table
 * sys::calls() with the functions below, with a CallsOverride declared before the change. Those
 * functions share global counters and an errno value, so a test sets the ones it relies on before
 * the calls it observes.
 */
#include "platform/InOutError.h"
#include "platform/SysCalls.h"
#include "platform/TextFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using platform::EInOutError;
using platform::TextFile;
namespace sys = platform::sys;

namespace {

class TempDir {
public:
    TempDir()
    {
        std::string templ = "/tmp/such_textfile_XXXXXX";
        if (::mkdtemp(templ.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = templ;
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name, const std::string& content) const
    {
        const std::string p = path_ + "/" + name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out. Binary mode keeps the bytes as given.
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The seed is fixed, so every run gets the same bytes and a failure can be repeated. The cast
// keeps the low eight bits, so zeros and line breaks can occur as well.
std::string randomBytes(std::size_t n)
{
    std::mt19937 rng(99);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(rng());
    return s;
}

// Takes a read of zero bytes as the end of the file. bufSize must therefore be above zero, or the
// loop would end at once with nothing read.
std::string readAll(TextFile& f, std::size_t bufSize)
{
    std::vector<char> buf(bufSize);
    std::string out;
    for (;;) {
        const std::size_t n = f.read(buf.data(), buf.size());
        if (n == 0)
            return out;
        out.append(buf.data(), n);
    }
}

// Expects fn to throw EInOutError with the given code and message.
template <typename Fn>
void expectInOutError(Fn fn, int code, const std::string& message)
{
    try {
        fn();
        // Reached when fn returned normally. An exception of another type is not caught here and
        // goes on to gtest, which fails the test.
        ADD_FAILURE() << "no EInOutError thrown";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.code(), code);
        EXPECT_EQ(e.message(), message);
    }
}

struct ReadCase {
    const char* name;
    std::size_t size;
    std::size_t bufSize;
};

class ReadWhole : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadWhole, GivesTheContentByteExact)
{
    const ReadCase& c = GetParam();
    TempDir dir;
    const std::string content = randomBytes(c.size);
    const std::string path = dir.file("data.xml", content);
    TextFile f;
    ASSERT_TRUE(f.open(path));
    EXPECT_TRUE(f.isOpen());
    EXPECT_EQ(readAll(f, c.bufSize), content);
    EXPECT_EQ(f.read(nullptr, 0), 0u);
    f.close();
    EXPECT_FALSE(f.isOpen());
}

// The sizes cover no data at all, less than one block, and three full blocks with a rest of 123
// bytes. 1000 bytes through a buffer of 7 need at least 143 reads: 142 * 7 = 994, then 6 more.
INSTANTIATE_TEST_SUITE_P(Table, ReadWhole,
                         ::testing::Values(ReadCase{"Empty", 0, TextFile::kBlockSize},
                                           ReadCase{"Small", 100, TextFile::kBlockSize},
                                           ReadCase{"SmallInTinyBlocks", 1000, 7},
                                           ReadCase{"SeveralBlocks", 3 * TextFile::kBlockSize + 123,
                                                    TextFile::kBlockSize}),
                         [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST(TextFile, MissingFile)
{
    TempDir dir;
    TextFile f;
    expectInOutError([&] { f.open(dir.path() + "/gone.xml"); }, 2, "Datei nicht gefunden");
    EXPECT_FALSE(f.isOpen());
}

TEST(TextFile, VanishedFile)
{
    TempDir dir;
    const std::string path = dir.file("listed.xml", "x");
    ASSERT_EQ(::unlink(path.c_str()), 0);
    TextFile f;
    expectInOutError([&] { f.open(path); }, 2, "Datei nicht gefunden");
}

TEST(TextFile, PathThroughAFile)
{
    TempDir dir;
    const std::string path = dir.file("plain.xml", "x");
    TextFile f;
    // A regular file stands where a folder is needed, which gives code 3, unlike the 2 of a file
    // that is merely missing.
    expectInOutError([&] { f.open(path + "/inner.xml"); }, 3, "Ungültiger Dateiname");
}

TEST(TextFile, FolderIsNoTextFile)
{
    TempDir dir;
    ASSERT_EQ(::mkdir((dir.path() + "/folder.xml").c_str(), 0755), 0);
    TextFile f;
    EXPECT_FALSE(f.open(dir.path() + "/folder.xml"));
    EXPECT_FALSE(f.isOpen());
}

TEST(TextFile, FifoIsNoTextFileAndDoesNotBlock)
{
    TempDir dir;
    const std::string path = dir.path() + "/pipe.xml";
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    TextFile f;
    // Without a writer a blocking open would wait forever.
    EXPECT_FALSE(f.open(path));
    EXPECT_FALSE(f.isOpen());
}

// Seam replacements: plain functions, so their state lives here.
int g_openFlags = -1;
int g_closeCalls = 0;
int g_readCalls = 0;
// Read by failingOpen, so it must be set before the open under test.
int g_failErrno = 0;

int recordingOpen(const char* path, int flags)
{
    g_openFlags = flags;
    // Goes to the real call directly; through sys::calls() it would reach this function again
    // without end.
    return sys::realCalls().open(path, flags);
}

int failingOpen(const char*, int)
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
    // Odd calls fail and even ones read, so each successful read comes right after an interrupted
    // one.
    if (++g_readCalls % 2 == 1) {
        errno = EINTR;
        return -1;
    }
    return sys::realCalls().read(fd, buf, n);
}

// Like Linux: the descriptor is released, yet an error is reported.
int failingClose(int fd)
{
    ++g_closeCalls;
    sys::realCalls().close(fd);
    // Set after the real close, which could itself change errno.
    errno = EIO;
    return -1;
}

int countingClose(int fd)
{
    ++g_closeCalls;
    return sys::realCalls().close(fd);
}

TEST(TextFile, OpensReadOnly)
{
    TempDir dir;
    const std::string path = dir.file("a.xml", "content");
    sys::CallsOverride restore;
    sys::calls().open = &recordingOpen;
    g_openFlags = -1;
    TextFile f;
    ASSERT_TRUE(f.open(path));
    // The access mode is a field to be masked out, not a single bit: O_RDONLY is zero on Linux and
    // could not be tested with a plain &.
    EXPECT_EQ(g_openFlags & O_ACCMODE, O_RDONLY);
    EXPECT_EQ(g_openFlags & (O_CREAT | O_TRUNC | O_APPEND), 0);
    EXPECT_NE(g_openFlags & O_CLOEXEC, 0);
    // With this flag, opening a FIFO for reading returns at once even when it has no writer.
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
    TempDir dir;
    const std::string path = dir.file("a.xml", "content");
    sys::CallsOverride restore;
    sys::calls().open = &failingOpen;
    g_failErrno = c.err;
    TextFile f;
    expectInOutError([&] { f.open(path); }, c.code, c.message);
    EXPECT_FALSE(f.isOpen());
}

// EACCES and EIO both end in code 5 and differ in the message alone, which is why code and message
// are both compared.
INSTANTIATE_TEST_SUITE_P(Table, OpenFails,
                         ::testing::Values(OpenFailure{"AccessDenied", EACCES, 5, "Dateizugriff verweigert"},
                                           OpenFailure{"TooManyFiles", EMFILE, 4, "Zu viele geöffnete Dateien"},
                                           OpenFailure{"InputOutput", EIO, 5, "E/A-Fehler 5"}),
                         [](const ::testing::TestParamInfo<OpenFailure>& info) { return info.param.name; });

TEST(TextFile, FailingFstatThrowsAndCloses)
{
    TempDir dir;
    const std::string path = dir.file("a.xml", "content");
    sys::CallsOverride restore;
    sys::calls().fstat = &failingFstat;
    sys::calls().close = &countingClose;
    g_closeCalls = 0;
    TextFile f;
    expectInOutError([&] { f.open(path); }, 5, "E/A-Fehler 5");
    EXPECT_FALSE(f.isOpen());
    // The file had really been opened before fstat failed, so its descriptor must be given back,
    // exactly once, while f still exists.
    EXPECT_EQ(g_closeCalls, 1);
}

TEST(TextFile, FailingRead)
{
    TempDir dir;
    const std::string path = dir.file("a.xml", "content");
    TextFile f;
    ASSERT_TRUE(f.open(path));
    // Replaced after the open has succeeded, so that the failure comes from read alone.
    sys::CallsOverride restore;
    sys::calls().read = &failingRead;
    char buf[16];
    expectInOutError([&] { f.read(buf, sizeof buf); }, 5, "E/A-Fehler 5");
}

TEST(TextFile, InterruptedReadIsRetried)
{
    TempDir dir;
    const std::string content = randomBytes(5000);
    const std::string path = dir.file("a.xml", content);
    TextFile f;
    ASSERT_TRUE(f.open(path));
    sys::CallsOverride restore;
    sys::calls().read = &interruptedRead;
    g_readCalls = 0;
    // Taking EINTR as an error would throw, and taking it as the end would cut the content short;
    // 5000 bytes in blocks of 1024 meet it at least five times.
    EXPECT_EQ(readAll(f, 1024), content);
}

TEST(TextFile, FailingCloseThrowsAndForgetsTheDescriptor)
{
    TempDir dir;
    const std::string path = dir.file("a.xml", "content");
    TextFile f;
    ASSERT_TRUE(f.open(path));
    sys::CallsOverride restore;
    sys::calls().close = &failingClose;
    g_closeCalls = 0;
    expectInOutError([&] { f.close(); }, 5, "E/A-Fehler 5");
    EXPECT_FALSE(f.isOpen());
    // Must not reach the system again: the descriptor was released despite the error, and its
    // number may by then belong to another file.
    f.close();
    EXPECT_EQ(g_closeCalls, 1);
}

TEST(TextFile, DestructorClosesSilently)
{
    TempDir dir;
    const std::string path = dir.file("a.xml", "content");
    sys::CallsOverride restore;
    sys::calls().close = &failingClose;
    g_closeCalls = 0;
    {
        // The inner block destroys f while failingClose is in place. The error must stay inside
        // the destructor, since an exception leaving it would end the program; the count shows
        // that close was still called.
        TextFile f;
        ASSERT_TRUE(f.open(path));
    }
    EXPECT_EQ(g_closeCalls, 1);
}

TEST(TextFile, NotOpenedFileIsNotClosed)
{
    sys::CallsOverride restore;
    sys::calls().close = &countingClose;
    g_closeCalls = 0;
    {
        TextFile f;
        // Neither this close nor the destructor may call the system, as there is no descriptor to
        // give back.
        f.close();
    }
    EXPECT_EQ(g_closeCalls, 0);
}

} // namespace
