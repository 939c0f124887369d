#include "platform/SysCalls.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform::sys {

namespace {
// ::openat is variadic; the table holds the form without a mode (files are
// only ever opened for reading).
int openAtReal(int folder, const char* path, int flags)
{
    return ::openat(folder, path, flags);
}

constexpr Calls kReal{&openAtReal, &::fstat, &::read, &::close};
} // namespace

const Calls& realCalls()
{
    return kReal;
}

} // namespace platform::sys
