/*
 * Supplies the POSIX replacements for the close, read and open entries in the table that
 * sys::calls() returns. Each install function swaps one entry. The replacements forward to
 * sys::realCalls(), not to the table, which would lead back into themselves.
 */
#include "support/SeamHooks.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <cerrno>

namespace support {

namespace sys = platform::sys;

namespace {
int countingClose(int fd)
{
    ++closes();
    return sys::realCalls().close(fd);
}

// Linux releases the descriptor even when close reports an error.
int failingClose(int fd)
{
    // Counted before the real close, so a close that fails is counted as well.
    ++closes();
    sys::realCalls().close(fd);
    // Set after the real close, which may change errno itself. EIO is 5 on Linux, the number that
    // closeFailCode and closeFailMessage give.
    errno = EIO;
    return -1;
}

ssize_t countingRead(int fd, void* buf, size_t n)
{
    ++reads();
    return sys::realCalls().read(fd, buf, n);
}
} // namespace

void installClose(bool fail)
{
    sys::calls().close = fail ? &failingClose : &countingClose;
}

namespace {
std::atomic<int> readDelayMs = 0;

ssize_t slowRead(int fd, void* buf, size_t n)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(readDelayMs.load()));
    return countingRead(fd, buf, n);
}
} // namespace

void installSlowRead(int delayMs)
{
    // The delay is stored before the hook goes in, so the first slow read already finds it.
    readDelayMs = delayMs;
    sys::calls().read = &slowRead;
}

namespace {
std::atomic<int> openDelayMs = 0;

int slowOpen(int folder, const char* path, int flags)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(openDelayMs.load()));
    return sys::realCalls().openAt(folder, path, flags);
}
} // namespace

void installSlowOpen(int delayMs)
{
    openDelayMs = delayMs;
    sys::calls().openAt = &slowOpen;
}

void installCountingRead()
{
    sys::calls().read = &countingRead;
}

int closeFailCode()
{
    return 5;
}

std::string closeFailMessage()
{
    return "E/A-Fehler 5";
}

} // namespace support
