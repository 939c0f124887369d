#include "platform/FileStamp.h"

#include "platform/Folders.h"

#include <windows.h>

namespace platform {

std::int64_t fromFileTime(std::uint64_t ticks)
{
    // 1601 to 1970 in 100 ns ticks.
    constexpr std::uint64_t kEpoch = 116444736000000000ULL;
    return (static_cast<std::int64_t>(ticks) - static_cast<std::int64_t>(kEpoch)) * 100;
}

std::int64_t fileClockNow()
{
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    return fromFileTime(std::uint64_t{now.dwHighDateTime} << 32 | now.dwLowDateTime);
}

bool folderStamp(const NativeString& folderPrefix, int, FileStamp& stamp)
{
    const HANDLE folder = ::CreateFileW(extendedPath(folderPrefix).c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool told = ::GetFileInformationByHandle(folder, &info) != 0;
    ::CloseHandle(folder);
    if (!told)
        return false;
    stamp = {};
    stamp.device = info.dwVolumeSerialNumber;
    stamp.inode = std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
    return true;
}

} // namespace platform
