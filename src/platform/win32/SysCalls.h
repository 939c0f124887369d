#pragma once

#include "platform/ScopedRestore.h"

#include <windows.h>

namespace platform::sys {

// The few system calls through which files are opened and read on Windows.
// Tests swap single entries to produce failures that cannot be made on disk
// (an access error, too many open files, a failing read or close).
struct Calls {
    HANDLE (*createFile)(const char* path, DWORD access, DWORD share, DWORD disposition);
    BOOL (*readFile)(HANDLE file, void* buf, DWORD n, DWORD* got);
    BOOL (*closeHandle)(HANDLE file);
};

Calls& calls();          // process-wide table, the real calls by default
const Calls& realCalls();

// Restores the table when a test's scope ends.
class CallsOverride : public ScopedRestore<Calls> {
public:
    CallsOverride() : ScopedRestore(calls()) {}
};

} // namespace platform::sys
