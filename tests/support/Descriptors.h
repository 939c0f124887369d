#pragma once

// What the process's descriptor table (/proc/self/fd) tells tests.

#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace support {

// The path a call through the open seam names, for tests that record or
// fail opens by path: files are opened relative to the listed folder's
// descriptor.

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

// Descriptors open on something below folder. The workers' own (rings,
// wake-ups) stay for the process's life.
inline int openBelow(const std::string& folder)
{
    int n = 0;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (const dirent* e = ::readdir(fds)) {
            const std::string link = std::string("/proc/self/fd/") + e->d_name;
            std::string target(4096, '\0');
            const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
            if (length > 0 && std::string_view(target.data(), static_cast<std::size_t>(length)).starts_with(folder + "/"))
                ++n;
        }
        ::closedir(fds);
    }
    return n;
}

} // namespace support
