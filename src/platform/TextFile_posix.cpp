#include "platform/TextFile.h"

#include "platform/DirectorySearch.h"
#include "platform/InOutError.h"
#include "platform/SysCalls.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

namespace {
int descriptor(std::intptr_t handle)
{
    return static_cast<int>(handle);
}

bool isRegular(int fd)
{
    struct stat st {};
    return sys::retryInterrupted([&] { return sys::calls().fstat(fd, &st); }) == 0 && S_ISREG(st.st_mode);
}
} // namespace

TextFile::~TextFile()
{
    if (handle_ != kNone)
        sys::calls().close(descriptor(handle_));
}

bool TextFile::open(const NativeString& path)
{
    return openIn(AT_FDCWD, path.c_str());
}

bool TextFile::open(const DirectorySearch& listing)
{
    return openIn(listing.folderDescriptor(), listing.name().c_str());
}

bool TextFile::open(const NativeString&, int folderDescriptor, const NativeString& name, bool knownRegular)
{
    return openIn(folderDescriptor, name.c_str(), knownRegular);
}

bool TextFile::openIn(int folder, const char* path, bool knownRegular)
{
    if (handle_ != kNone)
        close();
    noFile_ = false;
    // O_NONBLOCK so that a FIFO put in place of a listed file cannot hang the
    // open; it is rejected by the fstat check below, or by read().
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (knownRegular)
        flags |= O_NOFOLLOW;
    const int fd = sys::retryInterrupted([&] { return sys::calls().openAt(folder, path, flags); });
    // Replaced by a link since it was listed: followed like any link.
    if (fd < 0 && errno == ELOOP && knownRegular)
        return openIn(folder, path, false);
    if (fd >= 0 && knownRegular) {
        handle_ = fd;
        return true;
    }
    if (fd < 0) {
        const int err = errno;
        // A socket cannot be opened at all (ENXIO), nor can a device node
        // without its device; what is no regular file is passed over, not an
        // error, whether or not it could be opened.
        struct stat st {};
        if (::fstatat(folder, path, &st, 0) == 0 && !S_ISREG(st.st_mode))
            return false;
        throw EInOutError::fromErrno(err);
    }
    struct stat st {};
    if (sys::retryInterrupted([&] { return sys::calls().fstat(fd, &st); }) != 0) {
        const int err = errno;
        sys::calls().close(fd);
        throw EInOutError::fromErrno(err);
    }
    if (!S_ISREG(st.st_mode)) {
        sys::calls().close(fd);
        return false;
    }
    handle_ = fd;
    return true;
}

std::size_t TextFile::read(char* buf, std::size_t n)
{
    const int fd = descriptor(handle_);
    for (int tries = 1;; ++tries) {
        const ssize_t got = sys::retryInterrupted([&] { return sys::calls().read(fd, buf, n); });
        if (got >= 0)
            return static_cast<std::size_t>(got);
        // A folder or a FIFO put in place of a file the open did not look at.
        if (errno == EISDIR || (errno == EAGAIN && !isRegular(fd))) {
            noFile_ = true;
            return 0;
        }
        // Opened non-blocking only so that no FIFO could hang the open; a
        // regular file that answers "would block" is simply waited for.
        if (errno != EAGAIN || tries == 100)
            throw EInOutError::fromErrno(errno);
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
}

void TextFile::adviseWillNeed() noexcept
{
    ::posix_fadvise(descriptor(handle_), 0, 0, POSIX_FADV_WILLNEED);
}

bool TextFile::stamp(bool fresh, FileStamp& stamp) const
{
    return handle_ != kNone && stampOf(descriptor(handle_), fresh, stamp);
}

void TextFile::close()
{
    if (handle_ == kNone)
        return;
    const int fd = descriptor(handle_);
    // Linux releases the descriptor even when close fails, also when a
    // signal interrupts it: a retry could close a descriptor another thread
    // just got, and an interrupted close has done its work.
    handle_ = kNone;
    if (sys::calls().close(fd) != 0 && errno != EINTR)
        throw EInOutError::fromErrno(errno);
}

} // namespace platform
