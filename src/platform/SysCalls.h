#pragma once

#include "platform/ScopedRestore.h"

#include <sys/stat.h>
#include <sys/types.h>

namespace platform::sys {

// The few system calls through which files are opened and read. Tests swap
// single entries to produce failures that cannot be made on disk (an access
// error while running as root, a failing read or close).
struct Calls {
    // openat(2): path relative to the folder descriptor, or to the working
    // folder with AT_FDCWD (an absolute path ignores the folder).
    int (*openAt)(int folder, const char* path, int flags);
    int (*fstat)(int fd, struct stat* st);
    ssize_t (*read)(int fd, void* buf, size_t n);
    int (*close)(int fd);
};

Calls& calls();          // process-wide table, the real calls by default
const Calls& realCalls();

// Restores the table when a test's scope ends.
class CallsOverride : public ScopedRestore<Calls> {
public:
    CallsOverride() : ScopedRestore(calls()) {}
};

} // namespace platform::sys
