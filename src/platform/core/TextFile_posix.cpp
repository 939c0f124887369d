#include "platform/core/TextFile.h"

#include "platform/core/DirectorySearch.h"
#include "platform/core/InOutError.h"
#include "platform/core/SysCalls.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

namespace {
int descriptor(std::intptr_t handle)
{
    return static_cast<int>(handle);
}
} // namespace

TextFile::~TextFile()
{
    if (handle_ != kNone)
        sys::calls().close(descriptor(handle_));
}

bool TextFile::open(const std::string& path)
{
    return openIn(AT_FDCWD, path.c_str());
}

bool TextFile::open(const DirectorySearch& listing)
{
    return openIn(listing.folderDescriptor(), listing.name().c_str());
}

bool TextFile::openIn(int folder, const char* path)
{
    if (handle_ != kNone)
        close();
    // O_NONBLOCK so that a FIFO put in place of a listed file cannot hang the
    // open; it is rejected by the fstat check below.
    const int fd = sys::calls().openAt(folder, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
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
    if (sys::calls().fstat(fd, &st) != 0) {
        const int err = errno;
        sys::calls().close(fd);
        throw EInOutError::fromErrno(err);
    }
    if (!S_ISREG(st.st_mode)) {
        sys::calls().close(fd);
        return false;
    }
    handle_ = fd;
    size_ = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    done_ = 0;
    return true;
}

std::size_t TextFile::read(char* buf, std::size_t n)
{
    if (size_ != 0 && done_ >= size_)
        return 0;
    for (;;) {
        const ssize_t got = sys::calls().read(descriptor(handle_), buf, n);
        if (got >= 0) {
            done_ += static_cast<std::uint64_t>(got);
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR)
            throw EInOutError::fromErrno(errno);
    }
}

void TextFile::close()
{
    if (handle_ == kNone)
        return;
    const int fd = descriptor(handle_);
    // Linux releases the descriptor even when close fails; retrying could
    // close a descriptor another thread just got.
    handle_ = kNone;
    if (sys::calls().close(fd) != 0)
        throw EInOutError::fromErrno(errno);
}

} // namespace platform
