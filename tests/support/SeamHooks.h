#pragma once

// The file seam's close and read, replaced for one scope, so that the cases
// every system shares are written once. Each system puts its own calls in
// (SeamHooks_posix.cpp, SeamHooks_win32.cpp).

#include "platform/SysCalls.h"
#include "support/CallsOverride.h"

#include <atomic>
#include <string>

namespace support {

// Counted on whichever thread makes the call.
inline std::atomic<int>& closes()
{
    static std::atomic<int> n = 0;
    return n;
}

inline std::atomic<int>& reads()
{
    static std::atomic<int> n = 0;
    return n;
}

// Per system: counting calls, or a close that lets the file go yet reports
// an error (as Linux and Windows may both do), and that error as shown.
void installClose(bool fail);
void installCountingRead();
// Counts the reads, each taking delayMs before it is made.
void installSlowRead(int delayMs);
// Every open takes delayMs before it is made, as on a share.
void installSlowOpen(int delayMs);
int closeFailCode();
std::string closeFailMessage();

// Counts the closes made in its scope; with fail set, each one fails.
class CloseHook {
public:
    explicit CloseHook(bool fail = false)
    {
        closes() = 0;
        installClose(fail);
    }

private:
    support::CallsOverride restore_;
};

// Counts the reads made in its scope.
class ReadCounter {
public:
    ReadCounter()
    {
        reads() = 0;
        installCountingRead();
    }

private:
    support::CallsOverride restore_;
};

} // namespace support
