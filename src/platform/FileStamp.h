#pragma once

#include "platform/NativeString.h"

#include <cstdint>

#ifndef _WIN32
struct statx;
#endif

namespace platform {

// What tells one state of a file from another, as the system reports it:
// which file it is (device and inode; Windows: the volume's serial number
// and the file's ID), its size, its times and its links. Any write, any
// change of its attributes and any other file put in its place changes it,
// unless two changes fall within the file system's timestamp granularity.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0; // ns since 1970
    std::int64_t changed = 0;  // the status change (ctime; Windows: ChangeTime), ns since 1970
    std::uint32_t links = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Now, on the clock the system stamps files with (ns since 1970).
std::int64_t fileClockNow();

// The stamp of a listed folder: on Linux of the one its descriptor names,
// on Windows of the one its prefix names now. False where it cannot be had.
bool folderStamp(const NativeString& folderPrefix, int folderDescriptor, FileStamp& stamp);

#ifndef _WIN32
// The stamp of the entry name in the folder (a link followed where
// followLinks). fresh: a network or FUSE file system asks its server, not
// its cache. False with errno set where it cannot be had.
bool stampAt(int folder, const NativeString& name, bool followLinks, bool fresh, FileStamp& stamp);
// The stamp of an open file.
bool stampOf(int descriptor, bool fresh, FileStamp& stamp);

// For callers that make the statx(2) call by other means (an io_uring):
// its flags and mask, and the stamp from what it gave; false where the file
// system did not give all of it.
int stampFlags(bool followLinks, bool fresh);
unsigned stampMask();
bool stampFrom(const struct statx& got, FileStamp& stamp);
#else
// The stamp of an open file or folder (a HANDLE).
bool stampOf(void* handle, FileStamp& stamp);
#endif

} // namespace platform
