#pragma once

#include "platform/ScopedRestore.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace platform::sys {

// The few system calls through which files are opened and read. Tests swap
// single entries, through a ScopedRestore of calls(), to produce failures
// that cannot be made on disk (an access error while running as root, a
// failing read or close).
struct Calls {
#ifdef _WIN32
    HANDLE (*createFile)(const wchar_t* path, DWORD access, DWORD share, DWORD disposition);
    BOOL (*readFile)(HANDLE file, void* buf, DWORD n, DWORD* got);
    BOOL (*closeHandle)(HANDLE file);
#else
    // openat(2): path relative to the folder descriptor, or to the working
    // folder with AT_FDCWD (an absolute path ignores the folder).
    int (*openAt)(int folder, const char* path, int flags);
    int (*fstat)(int fd, struct stat* st);
    ssize_t (*read)(int fd, void* buf, size_t n);
    int (*close)(int fd);
#endif
};

const Calls& realCalls(); // per system
// The process-wide table, the real calls by default. Read by every thread
// without a lock: it is replaced only while no thread calls through it.
Calls& calls();

#ifndef _WIN32
// Makes a call again while a signal interrupts it (EINTR). A file system
// that answers EINTR without end gets its error after a while, not a hang.
template <typename Call>
auto retryInterrupted(Call call)
{
    for (int tries = 1;; ++tries) {
        const auto result = call();
        if (result >= 0 || errno != EINTR || tries == 100)
            return result;
    }
}
#endif

} // namespace platform::sys
