/*
 * Builds file stamps from statx(2) and reads the clock they are compared with. stampAt and stampOf
 * make the call with the flags and mask of stampFlags and stampMask, then pass the answer to
 * stampFrom, which fills the FileStamp; folderStamp goes through stampOf.
 */
#include "platform/FileStamp.h"

#include "platform/SysCalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>

namespace platform {

namespace {
std::int64_t nanoseconds(const statx_timestamp& t)
{
    // Widened before multiplying; 2 s and 5 ns give 2000000005.
    return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}
} // namespace

std::int64_t fileClockNow()
{
    // The precise clock: files are stamped from a coarse one that lags it.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

int stampFlags(bool followLinks, bool fresh)
{
    // Without AT_STATX_FORCE_SYNC the call behaves as stat(2) does, and a network file system may
    // answer from cached attributes.
    return (followLinks ? 0 : AT_SYMLINK_NOFOLLOW) | (fresh ? AT_STATX_FORCE_SYNC : 0);
}

unsigned stampMask()
{
    return STATX_TYPE | STATX_NLINK | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME;
}

bool stampFrom(const struct statx& got, FileStamp& stamp)
{
    // A file system may leave out fields it does not support, so the returned mask is checked
    // before stamp is touched; a partial answer leaves it unchanged.
    if ((got.stx_mask & stampMask()) != stampMask()) {
        errno = EOPNOTSUPP;
        return false;
    }
    stamp.device = ::makedev(got.stx_dev_major, got.stx_dev_minor);
    stamp.inode = got.stx_ino;
    stamp.size = got.stx_size;
    stamp.modified = nanoseconds(got.stx_mtime);
    stamp.changed = nanoseconds(got.stx_ctime);
    stamp.links = got.stx_nlink;
    return true;
}

bool stampAt(int folder, const NativeString& name, bool followLinks, bool fresh, FileStamp& stamp)
{
    struct statx got {};
    const int result = sys::retryInterrupted(
        [&] { return ::statx(folder, name.c_str(), stampFlags(followLinks, fresh), stampMask(), &got); });
    return result == 0 && stampFrom(got, stamp);
}

bool folderStamp(const NativeString&, int folderDescriptor, FileStamp& stamp)
{
    return folderDescriptor >= 0 && stampOf(folderDescriptor, false, stamp);
}

bool stampOf(int descriptor, bool fresh, FileStamp& stamp)
{
    struct statx got {};
    const int result = sys::retryInterrupted(
        [&] { return ::statx(descriptor, "", AT_EMPTY_PATH | stampFlags(true, fresh), stampMask(), &got); });
    return result == 0 && stampFrom(got, stamp);
}

} // namespace platform
