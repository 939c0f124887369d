#include "platform/SysCalls.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform::sys {

namespace {
// ::open is variadic; the table holds the two-argument form (files are only
// ever opened for reading, so no mode is needed).
int openReal(const char* path, int flags)
{
    return ::open(path, flags);
}

constexpr Calls kReal{&openReal, &::fstat, &::read, &::close};
} // namespace

const Calls& realCalls()
{
    return kReal;
}

Calls& calls()
{
    static Calls table = kReal;
    return table;
}

} // namespace platform::sys
