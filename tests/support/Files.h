#pragma once

// Files and folders of fixtures, written by raw bytes so that names and
// contents stay exact, also names that are not valid UTF-8 (Linux) or that
// no code page holds (Windows).

#include <algorithm>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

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
#include "platform/Folders.h"
#include "widgets/NativeText.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#endif

namespace support {

#ifdef _WIN32

// Names and paths written in UTF-8, as the system holds them (UTF-16), and
// back for messages and comparisons.
inline std::wstring native(std::string_view utf8)
{
    std::wstring wide(utf8.size(), L'\0');
    wide.resize(static_cast<std::size_t>(::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                                               wide.data(), static_cast<int>(wide.size()))));
    return wide;
}

inline std::string utf8(std::wstring_view wide)
{
    std::string bytes(wide.size() * 3, '\0');
    bytes.resize(static_cast<std::size_t>(::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                                                bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                                                nullptr)));
    return bytes;
}

// A fixture's full path ("c:\\a\\b", '/' taken for '\\') in the "\\?\" form,
// so that it may be deeper than MAX_PATH and its names may end in a dot or a
// blank.
inline std::wstring longForm(std::wstring path)
{
    if (path.size() < 3 || path[1] != L':')
        return path;
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path[2] == L'\\' ? L"\\\\?\\" + path : path;
}

// A new file with the given attributes, through CreateFileW.
inline bool writeFile(const std::wstring& path, std::string_view content, DWORD attributes = FILE_ATTRIBUTE_NORMAL)
{
    const HANDLE file =
        ::CreateFileW(longForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    ::CloseHandle(file);
    return ok && written == content.size();
}

inline bool writeFile(const std::string& path, std::string_view content, DWORD attributes = FILE_ATTRIBUTE_NORMAL)
{
    return writeFile(native(path), content, attributes);
}

inline bool makeDir(const std::wstring& path)
{
    return ::CreateDirectoryW(longForm(path).c_str(), nullptr) != 0;
}

inline bool makeDir(const std::string& path)
{
    return makeDir(native(path));
}

// The folder and all it holds, attributes a test gave cleared first.
inline bool removeTree(const std::wstring& given)
{
    const std::wstring path = longForm(given);
    WIN32_FIND_DATAW entry;
    const HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &entry);
    bool removed = true;
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring inner = path + L'\\' + name;
            ::SetFileAttributesW(inner.c_str(), FILE_ATTRIBUTE_NORMAL);
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                removed = removeTree(inner) && removed;
            else
                removed = ::DeleteFileW(inner.c_str()) != 0 && removed;
        } while (::FindNextFileW(find, &entry));
        ::FindClose(find);
    }
    return ::RemoveDirectoryW(path.c_str()) != 0 && removed;
}

inline bool removeTree(const std::string& path)
{
    return removeTree(native(path));
}

// Folders nested below top (a full path) until the deepest one's path is
// longer than length characters, each named in letters no single code page
// holds. The path of each level, the deepest last; none when one could not
// be made.
inline std::vector<std::wstring> makeDeepFolders(const std::wstring& top, std::size_t length)
{
    std::vector<std::wstring> levels;
    std::wstring path = top;
    for (int level = 1; path.size() <= length; ++level) {
        path +=
            L"\\Ebene " + std::to_wstring(level) + L" \u0141\u00f3d\u017a \u03a9\u03bc\u03ad\u03b3\u03b1 \u65e5\u672c";
        if (!makeDir(path))
            return {};
        levels.push_back(path);
    }
    return levels;
}

#else

inline std::string native(std::string_view utf8)
{
    return std::string(utf8);
}

inline std::string utf8(std::string_view bytes)
{
    return std::string(bytes);
}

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

// A path as Qt names it ("C:/a/b"), the way the system spells it ("C:\\a\\b"
// on Windows), as the window holds it.
inline widgets::NativeText nativePath(const QString& path)
{
    return widgets::encodeName(QDir::toNativeSeparators(path));
}

// The same for the window's names and paths (QTemporaryDir cannot remove
// names that are not valid UTF-8).
inline bool makeDir(const widgets::NativeText& path)
{
    return makeDir(widgets::toNativeString(path));
}
#ifdef _WIN32
// A path in Qt's form or in the system's.
inline bool writeFile(const QString& path, const QByteArray& content)
{
    return writeFile(QDir::toNativeSeparators(path).toStdWString(),
                     std::string_view(content.constData(), std::size_t(content.size())));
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
inline bool removeTree(const widgets::NativeText& path)
{
    return removeTree(widgets::toNativeString(path));
}
// The process's current folder as the layer reports it.
inline widgets::NativeText currentFolder()
{
    return widgets::toNativeText(platform::currentDirectory());
}
#endif

} // namespace support
