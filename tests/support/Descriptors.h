#pragma once

// What the process's open files (/proc/self/fd and the io_uring tables)
// tell tests.

#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace support {

// Where a /proc/self/fd entry points; empty when it cannot be read.
inline std::string linkTarget(const std::string& link)
{
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    target.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return target;
}

// The path a call through the open seam names, for tests that record or
// fail opens by path: files are opened relative to the listed folder's
// descriptor.
inline std::string openedPath(int folder, const char* path)
{
    if (folder == AT_FDCWD || path[0] == '/')
        return path;
    std::string target = linkTarget("/proc/self/fd/" + std::to_string(folder));
    if (target.empty())
        return path;
    if (target != "/")
        target += '/';
    return target + path;
}

namespace detail {

// Calls visit with the target of every descriptor of the process, and of
// every file in an io_uring's own table (the rings' direct opens, which
// /proc/self/fd does not show; their fdinfo names them, one "N: path" line
// each).
template <typename Visit>
void forEachOpenFile(Visit visit)
{
    DIR* fds = ::opendir("/proc/self/fd");
    if (fds == nullptr)
        return;
    while (const dirent* e = ::readdir(fds)) {
        if (e->d_name[0] == '.')
            continue;
        const std::string target = linkTarget(std::string("/proc/self/fd/") + e->d_name);
        if (target.empty())
            continue;
        visit(target);
        if (target != "anon_inode:[io_uring]")
            continue;
        std::ifstream info(std::string("/proc/self/fdinfo/") + e->d_name);
        bool inTable = false;
        for (std::string line; std::getline(info, line);) {
            if (line.starts_with("UserFiles:")) {
                inTable = true;
            } else if (inTable) {
                const std::size_t colon = line.find(": ");
                if (colon == std::string::npos || line.find_first_not_of(" 0123456789") != colon)
                    break;
                visit(line.substr(colon + 2));
            }
        }
    }
    ::closedir(fds);
}

} // namespace detail

// Files the process has open: its descriptors and the rings' direct opens.
inline int openFiles()
{
    int n = 0;
    detail::forEachOpenFile([&](const std::string&) { ++n; });
    return n;
}

// Files open on something below folder. The workers' own descriptors
// (rings, wake-ups) stay for the process's life.
inline int openBelow(const std::string& folder)
{
    int n = 0;
    detail::forEachOpenFile([&](const std::string& target) {
        if (target.starts_with(folder + "/"))
            ++n;
    });
    return n;
}

} // namespace support
