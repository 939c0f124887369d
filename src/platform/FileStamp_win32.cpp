/*
 * Builds file stamps from an open handle, with times in nanoseconds since 1970. folderStamp opens
 * the folder just long enough to call stampOf, which needs two queries: the change time comes from
 * FileBasicInfo, the identity, size, write time and link count from the other.
 */
#include "platform/FileStamp.h"

#include "platform/Folders.h"

#include <windows.h>

namespace platform {

namespace {

// A file time (100 ns ticks since 1601) in ns since 1970.
std::int64_t fromFileTime(std::uint64_t ticks)
{
    // 1601 to 1970 in 100 ns ticks.
    constexpr std::uint64_t kEpoch = 116444736000000000ULL;
    // Subtracted as signed values, so times before 1970 come out negative; 10 ticks past kEpoch
    // give 1000 ns.
    return (static_cast<std::int64_t>(ticks) - static_cast<std::int64_t>(kEpoch)) * 100;
}

std::uint64_t wide(DWORD high, DWORD low)
{
    // Widened before the shift, since shifting a 32-bit DWORD by 32 is undefined.
    return std::uint64_t{high} << 32 | low;
}

} // namespace

std::int64_t fileClockNow()
{
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    return fromFileTime(std::uint64_t{now.dwHighDateTime} << 32 | now.dwLowDateTime);
}

bool folderStamp(const NativeString& folderPrefix, int, FileStamp& stamp)
{
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS.
    const HANDLE folder = ::CreateFileW(extendedPath(folderPrefix).c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return false;
    const bool told = stampOf(folder, stamp);
    ::CloseHandle(folder);
    return told;
}

bool stampOf(void* handle, FileStamp& stamp)
{
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    // Both queries must succeed before stamp is written, so a failure leaves it unchanged.
    if (!::GetFileInformationByHandle(handle, &info)
        || !::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        return false;
    stamp.device = info.dwVolumeSerialNumber;
    stamp.inode = wide(info.nFileIndexHigh, info.nFileIndexLow);
    stamp.size = wide(info.nFileSizeHigh, info.nFileSizeLow);
    stamp.modified = fromFileTime(wide(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
    stamp.changed = fromFileTime(static_cast<std::uint64_t>(basic.ChangeTime.QuadPart));
    stamp.links = info.nNumberOfLinks;
    return true;
}

} // namespace platform
