/*
 * Checks how TextFile opens, reads and fails on Windows, with real files in a temporary folder and
 * single system calls swapped through the table that sys::calls() returns. A replacement either
 * records its arguments and passes them on, or fails with a chosen error code. The replacements
 * are plain functions, so a test hands them their input and reads their records through the
 * file-level variables. Two parameterized suites run the same table of error codes, one against
 * open and one against read.
 */
#include "platform/InOutError.h"
#include "platform/SysCalls.h"
#include "platform/TextFile.h"
#include "support/CallsOverride.h"
#include "support/CoreFixtures.h"
#include "support/SeamHooks.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

using platform::TextFile;
using support::expectInOutError;
using support::native;
using support::randomBytes;
using support::readAll;
using support::TempFolder;
namespace sys = platform::sys;

namespace {

// Seam replacements: plain functions, so their state lives here.
DWORD g_access = 0;
DWORD g_share = 0;
DWORD g_disposition = 0;
// Must be set before the call under test, as both failing replacements hand it to SetLastError.
DWORD g_failCode = 0;
std::wstring g_path;

// Forwards to the real call after recording, so the open under test still gets a genuine handle
// and can succeed.
HANDLE recordingCreate(const wchar_t* path, DWORD access, DWORD share, DWORD disposition)
{
    g_path = path;
    g_access = access;
    g_share = share;
    g_disposition = disposition;
    return sys::realCalls().createFile(path, access, share, disposition);
}

HANDLE failingCreate(const wchar_t*, DWORD, DWORD, DWORD)
{
    ::SetLastError(g_failCode);
    return INVALID_HANDLE_VALUE;
}

// Sets the count to zero as well, so the caller finds no stale length beside the FALSE result.
BOOL failingRead(HANDLE, void*, DWORD, DWORD* got)
{
    *got = 0;
    ::SetLastError(g_failCode);
    return FALSE;
}

// Through the extended form of the path, which takes any length and names
// every file exactly.
TEST(TextFileWin32, OpensForReadingSharedWithReaders)
{
    TempFolder dir;
    const std::string path = dir.file("a.xml", "content");
    support::CallsOverride restore;
    sys::calls().createFile = &recordingCreate;
    TextFile f;
    ASSERT_TRUE(f.open(native(path)));
    EXPECT_EQ(g_path, L"\\\\?\\" + native(path));
    EXPECT_EQ(g_access, static_cast<DWORD>(GENERIC_READ));
    // Compared for equality: adding FILE_SHARE_WRITE to the share mode would fail here, as it
    // would let others write during the read.
    EXPECT_EQ(g_share, static_cast<DWORD>(FILE_SHARE_READ));
    EXPECT_EQ(g_disposition, static_cast<DWORD>(OPEN_EXISTING));
}

// One row: the Windows error put in, and the code and message expected out. ERROR_PATH_NOT_FOUND
// must come out as kInvalidName with its own text, while ERROR_INVALID_NAME stays 123 and gets the
// generic "E/A-Fehler 123".
struct CodeFailure {
    const char* name;
    DWORD error;
    int code;
    std::string message;
};

// GetLastError goes through the message table unchanged: no mapping by
// meaning as on Linux, the code is the table's key.
const auto kCodes = ::testing::Values(
    CodeFailure{"FileNotFound", ERROR_FILE_NOT_FOUND, platform::kFileNotFound, "Datei nicht gefunden"},
    CodeFailure{"PathNotFound", ERROR_PATH_NOT_FOUND, platform::kInvalidName, "Ungültiger Dateiname"},
    CodeFailure{"TooManyOpenFiles", ERROR_TOO_MANY_OPEN_FILES, platform::kTooManyOpenFiles,
                "Zu viele geöffnete Dateien"},
    CodeFailure{"AccessDenied", ERROR_ACCESS_DENIED, platform::kAccessDenied, "Dateizugriff verweigert"},
    CodeFailure{"SharingViolation", ERROR_SHARING_VIOLATION, ERROR_SHARING_VIOLATION, "E/A-Fehler 32"},
    CodeFailure{"LockViolation", ERROR_LOCK_VIOLATION, ERROR_LOCK_VIOLATION, "E/A-Fehler 33"},
    CodeFailure{"InvalidName", ERROR_INVALID_NAME, ERROR_INVALID_NAME, "E/A-Fehler 123"},
    CodeFailure{"BadNetPath", ERROR_BAD_NETPATH, ERROR_BAD_NETPATH, "E/A-Fehler 53"});

// GoogleTest needs these names unique within a suite and free of spaces and punctuation, so a new
// row needs such a name too.
std::string codeName(const ::testing::TestParamInfo<CodeFailure>& info)
{
    return info.param.name;
}

class OpenFailsWin32 : public ::testing::TestWithParam<CodeFailure> {};

TEST_P(OpenFailsWin32, ThrowsTheCode)
{
    const CodeFailure& c = GetParam();
    TempFolder dir;
    const std::string path = dir.file("a.xml", "content");
    support::CallsOverride restore;
    sys::calls().createFile = &failingCreate;
    g_failCode = c.error;
    TextFile f;
    expectInOutError([&] { f.open(native(path)); }, c.code, c.message);
    EXPECT_FALSE(f.isOpen());
}

INSTANTIATE_TEST_SUITE_P(Table, OpenFailsWin32, kCodes, codeName);

class ReadFailsWin32 : public ::testing::TestWithParam<CodeFailure> {};

TEST_P(ReadFailsWin32, ThrowsTheCode)
{
    const CodeFailure& c = GetParam();
    TempFolder dir;
    const std::string path = dir.file("a.xml", "content");
    TextFile f;
    ASSERT_TRUE(f.open(native(path)));
    // Replaced only after the open, which therefore runs on the real calls.
    support::CallsOverride restore;
    sys::calls().readFile = &failingRead;
    g_failCode = c.error;
    char buf[16];
    expectInOutError([&] { f.read(buf, sizeof buf); }, c.code, c.message);
}

INSTANTIATE_TEST_SUITE_P(Table, ReadFailsWin32, kCodes, codeName);

TEST(TextFileWin32, ReadsInBlocksUntilTheEnd)
{
    TempFolder dir;
    // Two full blocks and a rest of 17 bytes, so the content does not end on a block boundary.
    const std::string content = randomBytes(2 * TextFile::kBlockSize + 17);
    const std::string path = dir.file("a.xml", content);
    TextFile f;
    ASSERT_TRUE(f.open(native(path)));
    EXPECT_EQ(readAll(f, TextFile::kBlockSize), content);
}

TEST(TextFileWin32, DeviceIsNoTextFile)
{
    support::CloseHook counting;
    TextFile f;
    EXPECT_FALSE(f.open(L"\\\\.\\NUL"));
    EXPECT_FALSE(f.isOpen());
    // Counted while f is still alive, so the one close comes from the refused open and not from
    // the destructor; a leaked handle would leave the count at 0.
    EXPECT_EQ(support::closes().load(), 1);
}

} // namespace
