#include "platform/core/Folders.h"

#include "platform/core/InOutError.h"

#include <windows.h>

namespace platform {

namespace {

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The length of the root at the start of path: "c:\" or "\\server\share\";
// the root of a path without a separator after it counts as if it had one.
std::size_t rootLength(const std::string& path)
{
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        std::size_t end = 2;
        for (int part = 0; part < 2 && end < path.size(); ++part) {
            while (end < path.size() && !isSeparator(path[end]))
                ++end;
            if (part == 0 && end < path.size())
                ++end;
        }
        return end;
    }
    return path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

// Error boxes of the system ("no disk in the drive") would stop the window;
// the error comes back as a code instead.
class NoCriticalErrorBoxes {
public:
    NoCriticalErrorBoxes() : previous_(::SetErrorMode(SEM_FAILCRITICALERRORS)) {}
    ~NoCriticalErrorBoxes() { ::SetErrorMode(previous_); }
    NoCriticalErrorBoxes(const NoCriticalErrorBoxes&) = delete;
    NoCriticalErrorBoxes& operator=(const NoCriticalErrorBoxes&) = delete;

private:
    UINT previous_;
};

} // namespace

std::string currentDirectory()
{
    std::string path;
    for (DWORD size = MAX_PATH + 1;;) {
        path.resize(size);
        const DWORD length = ::GetCurrentDirectoryA(size, path.data());
        if (length == 0)
            return {};
        if (length < size) {
            path.resize(length);
            return path;
        }
        // Too small: length is the size needed, terminator included.
        size = length;
    }
}

std::string changeDirectory(const std::string& path)
{
    const NoCriticalErrorBoxes quiet;
    if (!::SetCurrentDirectoryA(path.c_str()))
        throw EInOutError::fromCode(static_cast<int>(::GetLastError()));
    std::string now = currentDirectory();
    if (now.empty())
        throw EInOutError::fromCode(static_cast<int>(::GetLastError()));
    return now;
}

std::vector<std::string> subfolderNames(const std::string& dir)
{
    std::vector<std::string> names;
    const NoCriticalErrorBoxes quiet;
    WIN32_FIND_DATAA entry;
    const HANDLE find = ::FindFirstFileA(pathIn(dir, "*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = entry.cFileName;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && name != "." && name != "..")
            names.push_back(name);
    } while (::FindNextFileA(find, &entry));
    ::FindClose(find);
    return names;
}

std::string folderPrefixOf(const std::string& directory)
{
    // Always one more: at a drive's root "c:\" becomes "c:\\", as the
    // design has it; the system takes the two as one.
    if (directory.empty())
        return directory;
    return directory + '\\';
}

std::string pathIn(const std::string& dir, const std::string& name)
{
    if (!dir.empty() && isSeparator(dir.back()))
        return dir + name;
    return dir + '\\' + name;
}

std::vector<FolderOnPath> foldersDownTo(const std::string& path)
{
    const std::size_t rootEnd = rootLength(path);
    std::string walked = path.substr(0, rootEnd);
    if (walked.empty() || !isSeparator(walked.back()))
        walked += '\\';
    std::vector<FolderOnPath> folders{{walked, walked}};
    for (std::size_t begin = rootEnd; begin < path.size();) {
        std::size_t end = begin;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        if (end > begin) {
            const std::string part = path.substr(begin, end - begin);
            if (!isSeparator(walked.back()))
                walked += '\\';
            walked += part;
            folders.push_back({walked, part});
        }
        begin = end + 1;
    }
    return folders;
}

} // namespace platform
