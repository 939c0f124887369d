/*
 * Classifies files by their stat mode, and supplies the open flags and the later switch to
 * blocking for descriptors a caller handles itself.
 */
#include "platform/FileKind.h"

#include "platform/SysCalls.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
FileKind kindOf(const struct stat& st)
{
    return S_ISREG(st.st_mode) ? FileKind::Regular : FileKind::Other;
}
} // namespace

int readOnlyOpenFlags(bool followLinks)
{
    return O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW);
}

FileKind fileKind(int descriptor, int* error)
{
    struct stat st {};
    if (sys::retryInterrupted([&] { return ::fstat(descriptor, &st); }) != 0) {
        if (error != nullptr)
            *error = errno;
        return FileKind::Unknown;
    }
    return kindOf(st);
}

FileKind fileKindAt(int folder, const std::string& name)
{
    struct stat st {};
    // Flags 0 makes fstatat follow links, so a dangling link gives Unknown, not Other.
    return ::fstatat(folder, name.c_str(), &st, 0) == 0 ? kindOf(st) : FileKind::Unknown;
}

bool makeBlocking(int descriptor)
{
    if (fileKind(descriptor) != FileKind::Regular)
        return false;
    // F_SETFL replaces the status flags as a set, so the current ones are read first and only
    // O_NONBLOCK is taken out.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0)
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    return true;
}

void closeDescriptor(int descriptor)
{
    ::close(descriptor);
}

} // namespace platform
