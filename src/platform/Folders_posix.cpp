/*
 * Enters, lists and splits folders through descriptors, so that absolute paths too long for one
 * kernel call still work. openFolder is the base: changeDirectory enters the descriptor it
 * returns, and subfolderNames reads entries from it. Failures travel in errno up to
 * changeDirectory, which throws them as EInOutError, while a failed listing comes back empty.
 */
#include "platform/Folders.h"

#include "platform/InOutError.h"
#include "platform/SysCalls.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace platform {

int openFolder(const std::string& path)
{
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    const int fd = sys::retryInterrupted([&] { return ::open(path.c_str(), kFlags); });
    if (fd >= 0 || errno != ENAMETOOLONG || path.empty() || path.front() != '/')
        return fd;
    // O_PATH needs no read permission, so the walk can pass folders that may be searched but not
    // listed.
    int at = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t begin = 1; at >= 0 && begin < path.size();) {
        std::size_t end = path.find('/', begin);
        if (end == std::string::npos)
            end = path.size();
        if (end > begin) {
            const std::string part = path.substr(begin, end - begin);
            const int next =
                sys::retryInterrupted([&] { return ::openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
            // close may overwrite the errno of openat; a failed step leaves at negative, which
            // ends the loop.
            const int err = errno;
            ::close(at);
            errno = err;
            at = next;
        }
        begin = end + 1;
    }
    if (at < 0)
        return -1;
    // An O_PATH descriptor cannot list entries, so the folder is opened again through itself for
    // reading.
    const int folder = sys::retryInterrupted([&] { return ::openat(at, ".", kFlags); });
    const int err = errno;
    ::close(at);
    errno = err;
    return folder;
}

std::string currentDirectory()
{
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr)
        return {};
    std::string result(cwd);
    std::free(cwd);
    return result;
}

std::string changeDirectory(const std::string& path)
{
    // Held as the way back, should the folder entered turn out to have no path.
    const int before = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int folder = openFolder(path);
    if (folder < 0 || ::fchdir(folder) != 0) {
        const int err = errno;
        if (folder >= 0)
            ::close(folder);
        if (before >= 0)
            ::close(before);
        throw EInOutError::fromErrno(err);
    }
    ::close(folder);
    std::string now = currentDirectory();
    // Saved before fchdir and close can change it; it counts only when now is empty.
    const int err = errno;
    if (before >= 0) {
        if (now.empty())
            std::ignore = ::fchdir(before);
        ::close(before);
    }
    if (now.empty())
        throw EInOutError::fromErrno(err);
    return now;
}

std::vector<std::string> subfolderNames(const std::string& dir)
{
    std::vector<std::string> names;
    const int fd = openFolder(dir);
    // On success the stream owns fd and closedir closes it; on failure fd must be closed here.
    DIR* stream = fd < 0 ? nullptr : ::fdopendir(fd);
    if (stream == nullptr) {
        if (fd >= 0)
            ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(stream)) {
        const std::string name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        // A link's type says nothing of its target, and some file systems report no type. Flags of
        // 0 follow the link, so a dangling one is left out.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            isFolder = ::fstatat(::dirfd(stream), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (isFolder)
            names.push_back(name);
    }
    ::closedir(stream);
    return names;
}

std::string folderPrefixOf(const std::string& directory)
{
    // At the root the path already ends in '/': a second one would make
    // "//", which is not the same as "/" for every consumer.
    if (directory.empty() || directory.back() == '/')
        return directory;
    return directory + '/';
}

std::string pathIn(const std::string& dir, const std::string& name)
{
    return folderPrefixOf(dir) + name;
}

// Empty parts are skipped: "/a//b/" gives "/", "/a" and "/a/b", and an empty path just "/".
std::vector<FolderOnPath> foldersDownTo(const std::string& path)
{
    std::vector<FolderOnPath> folders{{"/", "/"}};
    std::string walked;
    for (std::size_t begin = 0; begin < path.size();) {
        std::size_t end = path.find('/', begin);
        if (end == std::string::npos)
            end = path.size();
        if (end > begin) {
            const std::string part = path.substr(begin, end - begin);
            walked += '/' + part;
            folders.push_back({walked, part});
        }
        begin = end + 1;
    }
    return folders;
}

} // namespace platform
