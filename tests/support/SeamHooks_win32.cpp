/*
 * Supplies the Win32 replacements for the closeHandle, readFile and createFile entries in the
 * table that sys::calls() returns. Each install function swaps one entry, and the replacements
 * reach the system through sys::realCalls(), so they do not call themselves.
 */
#include "support/SeamHooks.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <windows.h>

namespace support {

namespace sys = platform::sys;

namespace {
BOOL countingClose(HANDLE file)
{
    ++closes();
    return sys::realCalls().closeHandle(file);
}

// The handle is gone, yet an error is reported.
BOOL failingClose(HANDLE file)
{
    // The real close runs before the error is set, because it may change the thread's last error.
    ++closes();
    sys::realCalls().closeHandle(file);
    ::SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

BOOL countingRead(HANDLE file, void* buf, DWORD n, DWORD* got)
{
    ++reads();
    return sys::realCalls().readFile(file, buf, n, got);
}
} // namespace

void installClose(bool fail)
{
    sys::calls().closeHandle = fail ? &failingClose : &countingClose;
}

namespace {
std::atomic<int> readDelayMs = 0;

BOOL slowRead(HANDLE file, void* buf, DWORD n, DWORD* got)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(readDelayMs.load()));
    // Counting follows the sleep, so reads() does not yet include a read that is still waiting.
    return countingRead(file, buf, n, got);
}
} // namespace

void installSlowRead(int delayMs)
{
    readDelayMs = delayMs;
    sys::calls().readFile = &slowRead;
}

namespace {
std::atomic<int> openDelayMs = 0;

HANDLE slowOpen(const wchar_t* path, DWORD access, DWORD share, DWORD disposition)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(openDelayMs.load()));
    return sys::realCalls().createFile(path, access, share, disposition);
}
} // namespace

void installSlowOpen(int delayMs)
{
    // Stored first, so an open on another thread cannot meet the new hook with the old delay.
    openDelayMs = delayMs;
    sys::calls().createFile = &slowOpen;
}

void installCountingRead()
{
    sys::calls().readFile = &countingRead;
}

int closeFailCode()
{
    // ERROR_INVALID_HANDLE is 6, the number at the end of closeFailMessage.
    return ERROR_INVALID_HANDLE;
}

std::string closeFailMessage()
{
    return "E/A-Fehler 6";
}

} // namespace support
