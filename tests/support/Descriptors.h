#pragma once

// The path a call through the open seam names, for tests that record or
// fail opens by path: files are opened relative to the listed folder's
// descriptor, whose path the process's descriptor table gives back.

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace support {

inline std::string openedPath(int folder, const char* path)
{
    if (folder == AT_FDCWD || path[0] == '/')
        return path;
    const std::string link = "/proc/self/fd/" + std::to_string(folder);
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n < 0)
        return path;
    target.resize(static_cast<std::size_t>(n));
    if (target != "/")
        target += '/';
    return target + path;
}

} // namespace support
