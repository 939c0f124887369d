#include "platform/TextFile.h"

#include "platform/InOutError.h"
#include "platform/SysCalls.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

TextFile::~TextFile()
{
    if (fd_ >= 0)
        sys::calls().close(fd_);
}

bool TextFile::open(const std::string& path)
{
    if (fd_ >= 0)
        close();
    // O_NONBLOCK so that a FIFO put in place of a listed file cannot hang the
    // open; it is rejected by the fstat check below.
    const int fd = sys::calls().open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw EInOutError::fromErrno(errno);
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
    fd_ = fd;
    return true;
}

std::size_t TextFile::read(char* buf, std::size_t n)
{
    for (;;) {
        const ssize_t got = sys::calls().read(fd_, buf, n);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throw EInOutError::fromErrno(errno);
    }
}

void TextFile::close()
{
    if (fd_ < 0)
        return;
    const int fd = fd_;
    // Linux releases the descriptor even when close fails; retrying could
    // close a descriptor another thread just got.
    fd_ = -1;
    if (sys::calls().close(fd) != 0)
        throw EInOutError::fromErrno(errno);
}

} // namespace platform
