#pragma once

// Files and folders of fixtures, written by raw bytes so that names and
// contents stay exact, also names that are not valid UTF-8.

#include <string>
#include <string_view>
#include <tuple>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdio>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef QT_CORE_LIB
#include "platform/core/Folders.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#endif

namespace support {

#ifdef _WIN32

// A new file with the given attributes, through CreateFileA.
inline bool writeFile(const std::string& path, std::string_view content, DWORD attributes = FILE_ATTRIBUTE_NORMAL)
{
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    ::CloseHandle(file);
    return ok && written == content.size();
}

inline bool makeDir(const std::string& path)
{
    return ::CreateDirectoryA(path.c_str(), nullptr) != 0;
}

// The folder and all it holds, attributes a test gave cleared first.
inline bool removeTree(const std::string& path)
{
    WIN32_FIND_DATAA entry;
    const HANDLE find = ::FindFirstFileA((path + "\\*").c_str(), &entry);
    bool removed = true;
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = entry.cFileName;
            if (name == "." || name == "..")
                continue;
            const std::string inner = path + '\\' + name;
            ::SetFileAttributesA(inner.c_str(), FILE_ATTRIBUTE_NORMAL);
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                removed = removeTree(inner) && removed;
            else
                removed = ::DeleteFileA(inner.c_str()) != 0 && removed;
        } while (::FindNextFileA(find, &entry));
        ::FindClose(find);
    }
    return ::RemoveDirectoryA(path.c_str()) != 0 && removed;
}

#else

inline bool makeDir(const std::string& path)
{
    return ::mkdir(path.c_str(), 0755) == 0;
}

// The file made or emptied, with its missing parent folders.
inline bool writeFile(const std::string& path, std::string_view content, mode_t mode = 0644)
{
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0755);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    const bool whole = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ::fchmod(fd, mode);
    return ::close(fd) == 0 && whole;
}

// Keeps the process's current folder by its descriptor for one scope: some
// folders have no path that chdir would take.
class KeepCurrentFolder {
public:
    KeepCurrentFolder() : fd_(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
    ~KeepCurrentFolder()
    {
        std::ignore = ::fchdir(fd_);
        ::close(fd_);
    }
    KeepCurrentFolder(const KeepCurrentFolder&) = delete;
    KeepCurrentFolder& operator=(const KeepCurrentFolder&) = delete;

private:
    int fd_;
};

inline bool removeTree(const std::string& path)
{
    return ::nftw(
               path.c_str(), [](const char* entry, const struct stat*, int, struct FTW*) { return std::remove(entry); },
               16, FTW_DEPTH | FTW_PHYS)
        == 0;
}

#endif

#ifdef QT_CORE_LIB
// The separator of the system's paths.
#ifdef _WIN32
inline constexpr char separator = '\\';
#else
inline constexpr char separator = '/';
#endif

// A path as Qt names it ("C:/a/b"), as raw bytes the way the system spells
// it ("C:\\a\\b" on Windows).
inline QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(QDir::toNativeSeparators(path));
}

// The same for Qt's byte strings and file names, taken as the raw bytes
// they stand for (QTemporaryDir cannot remove names that are not valid UTF-8).
inline bool makeDir(const QByteArray& path)
{
    return makeDir(path.toStdString());
}
#ifdef _WIN32
inline bool writeFile(const QByteArray& path, const QByteArray& content)
{
    return writeFile(path.toStdString(), std::string_view(content.constData(), std::size_t(content.size())));
}
inline bool writeFile(const QString& path, const QByteArray& content)
{
    return writeFile(nativePath(path), content);
}
#else
inline bool writeFile(const QByteArray& path, const QByteArray& content, mode_t mode = 0644)
{
    return writeFile(path.toStdString(), std::string_view(content.constData(), std::size_t(content.size())), mode);
}
inline bool writeFile(const QString& path, const QByteArray& content, mode_t mode = 0644)
{
    return writeFile(nativePath(path), content, mode);
}
#endif
inline bool removeTree(const QByteArray& path)
{
    return removeTree(path.toStdString());
}
// The process's current folder as the layer reports it.
inline QByteArray currentFolder()
{
    return QByteArray::fromStdString(platform::currentDirectory());
}
#endif

} // namespace support
