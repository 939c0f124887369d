/*
 * Asks the system for the current folder, changes it, and lists the folders in a folder. Failure
 * shows differently in each: currentDirectory returns an empty string, changeDirectory throws, and
 * subfolderNames returns no names.
 */
#include "platform/core/Folders.h"

#include "platform/core/InOutError.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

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
    // Keeps a handle on the old folder for the way back, should the new one turn out to have no
    // determinable path. O_PATH needs no read permission on the folder.
    const int before = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (::chdir(path.c_str()) != 0) {
        const int err = errno;
        if (before >= 0)
            ::close(before);
        throw EInOutError::fromErrno(err);
    }
    std::string now = currentDirectory();
    // Saved now because fchdir and close below may overwrite errno.
    const int err = errno;
    if (before >= 0) {
        if (now.empty())
            static_cast<void>(::fchdir(before));
        ::close(before);
    }
    if (now.empty())
        throw EInOutError::fromErrno(err);
    return now;
}

std::vector<std::string> subfolderNames(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* stream = ::opendir(dir.c_str());
    if (stream == nullptr)
        return names;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        // The entry type says nothing about a link's target, and some file systems give no type;
        // fstatat follows the link, and a dangling one fails and is left out.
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

} // namespace platform
