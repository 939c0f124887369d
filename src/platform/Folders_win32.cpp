#include "platform/Folders.h"

#include "platform/InOutError.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

namespace {

constexpr std::wstring_view kExtended = L"\\\\?\\";
constexpr std::wstring_view kExtendedShare = L"\\\\?\\UNC\\";
constexpr std::wstring_view kDevice = L"\\\\.\\";

bool isSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// The length of the root at the start of path: "c:" or "\\server\share",
// without the separator after it.
std::size_t rootLength(const std::wstring& path)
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
    return path.size() >= 2 && path[1] == L':' ? 2 : 0;
}

// "c:\a" or "\\server\share\a": a path that names its place without the
// current folder.
bool isFull(const std::wstring& path)
{
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]))
        return true;
    return path.size() >= 3 && path[1] == L':' && isSeparator(path[2]);
}

// The parts of path from `from` on, between separators, empty ones included.
std::vector<std::wstring_view> partsOf(const std::wstring& path, std::size_t from)
{
    std::vector<std::wstring_view> parts;
    for (std::size_t begin = from; begin < path.size();) {
        std::size_t end = begin;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        parts.emplace_back(path.data() + begin, end - begin);
        begin = end + 1;
    }
    return parts;
}

// The plain form of an extended path: "c:\a" for "\\?\c:\a", "\\server\share"
// for "\\?\UNC\server\share".
std::wstring plainForm(const std::wstring& extended)
{
    if (extended.starts_with(kExtendedShare))
        return L"\\\\" + extended.substr(kExtendedShare.size());
    if (extended.starts_with(kExtended))
        return extended.substr(kExtended.size());
    return extended;
}

// The parent of a full plain path; the root is its own parent.
std::wstring parentOf(const std::wstring& path)
{
    const std::size_t root = rootLength(path);
    const std::size_t cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos || cut <= root)
        return path.substr(0, root) + L'\\';
    return path.substr(0, cut);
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

[[noreturn]] void throwLastError()
{
    throw EInOutError::fromCode(static_cast<int>(::GetLastError()));
}

// The process's own current folder; empty when it cannot be determined.
std::wstring processDirectory()
{
    std::wstring path;
    for (DWORD size = MAX_PATH + 1;;) {
        path.resize(size);
        const DWORD length = ::GetCurrentDirectoryW(size, path.data());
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

// A folder entered that the process cannot hold, and where the process
// stood once it was entered: while it stands there, that folder is current.
struct KeptFolder {
    std::wstring folder;
    std::wstring processFolder;
};

std::optional<KeptFolder>& keptFolder()
{
    static std::optional<KeptFolder> kept;
    return kept;
}

// What SetCurrentDirectory asks of a folder, for one it is not given: the
// folder is there, is a folder, and may be passed through.
void checkEnterable(const std::wstring& extended)
{
    const HANDLE folder = ::CreateFileW(extended.c_str(), FILE_TRAVERSE | SYNCHRONIZE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        throwLastError();
    BY_HANDLE_FILE_INFORMATION info{};
    const bool isFolder =
        ::GetFileInformationByHandle(folder, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    ::CloseHandle(folder);
    if (!isFolder)
        throw EInOutError::fromCode(ERROR_DIRECTORY);
}

// What the system makes of "c:a" and "\a", which stand on a current folder
// of a drive or on the current drive; none when it cannot tell.
std::optional<std::wstring> systemFullPath(const std::wstring& path)
{
    std::wstring full(MAX_PATH + 1, L'\0');
    for (;;) {
        const DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0)
            return std::nullopt;
        const bool fits = length < full.size();
        full.resize(length);
        if (fits)
            return full;
    }
}

// Path made full: on the current folder, or by the system.
std::optional<std::wstring> fullPath(const std::wstring& path)
{
    if (isFull(path))
        return path;
    if (!isSeparator(path[0]) && rootLength(path) == 0)
        return pathIn(currentDirectory(), path);
    return systemFullPath(path);
}

// The root of a full plain path, which ends at rootEnd, in the extended
// form: "\\?\c:" or "\\?\UNC\server\share".
std::wstring extendedRoot(const std::wstring& full, std::size_t rootEnd)
{
    if (!isSeparator(full[0]))
        return std::wstring(kExtended) + full.substr(0, rootEnd);
    std::wstring root(kExtendedShare);
    for (std::size_t i = 2; i < rootEnd; ++i)
        root += isSeparator(full[i]) ? L'\\' : full[i];
    return root;
}

} // namespace

std::wstring extendedPath(const std::wstring& path)
{
    if (path.empty() || path.starts_with(kExtended) || path.starts_with(kDevice))
        return path;
    const std::optional<std::wstring> full = fullPath(path);
    if (!full)
        return path;
    const std::size_t rootEnd = rootLength(*full);
    std::wstring extended = extendedRoot(*full, rootEnd);
    const std::size_t rootSize = extended.size();
    for (const std::wstring_view part : partsOf(*full, rootEnd)) {
        if (part == L"..") {
            if (extended.size() > rootSize)
                extended.erase(extended.rfind(L'\\'));
        } else if (!part.empty() && part != L".") {
            extended += L'\\';
            extended += part;
        }
    }
    if (extended.size() == rootSize)
        extended += L'\\';
    return extended;
}

bool plainFormHolds(const std::wstring& path)
{
    // Room for the separator a current folder ends in and the terminator.
    if (path.size() + 2 > MAX_PATH)
        return false;
    const std::vector<std::wstring_view> parts = partsOf(path, rootLength(path));
    return std::none_of(parts.begin(), parts.end(), [](std::wstring_view part) {
        return part != L"." && part != L".." && (part.ends_with(L'.') || part.ends_with(L' '));
    });
}

std::wstring currentDirectory()
{
    const std::wstring now = processDirectory();
    const std::optional<KeptFolder>& kept = keptFolder();
    if (kept && !now.empty() && now == kept->processFolder)
        return kept->folder;
    return now;
}

std::wstring changeDirectory(const std::wstring& path)
{
    const NoCriticalErrorBoxes quiet;
    const std::wstring extended = extendedPath(path);
    const std::wstring full = plainForm(extended);
    if (plainFormHolds(full)) {
        if (!::SetCurrentDirectoryW(full.c_str()))
            throwLastError();
        keptFolder().reset();
        std::wstring now = processDirectory();
        if (now.empty())
            throwLastError();
        return now;
    }
    // Deeper than the process can hold, or a name its plain form would
    // change: the folder is kept here, the process goes as far down as it can.
    checkEnterable(extended);
    std::wstring above = parentOf(full);
    while (!plainFormHolds(above) && above.size() > rootLength(above) + 1)
        above = parentOf(above);
    ::SetCurrentDirectoryW(above.c_str());
    keptFolder() = KeptFolder{full, processDirectory()};
    return full;
}

std::vector<std::wstring> subfolderNames(const std::wstring& dir)
{
    std::vector<std::wstring> names;
    const NoCriticalErrorBoxes quiet;
    WIN32_FIND_DATAW entry;
    const HANDLE find = ::FindFirstFileW(pathIn(extendedPath(dir), L"*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring_view name = entry.cFileName;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && name != L"." && name != L"..")
            names.emplace_back(name);
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    return names;
}

std::wstring folderPrefixOf(const std::wstring& directory)
{
    // Always one more: at a drive's root "c:\" becomes "c:\\"; the system
    // takes the two as one.
    if (directory.empty())
        return directory;
    return directory + L'\\';
}

std::wstring pathIn(const std::wstring& dir, const std::wstring& name)
{
    if (!dir.empty() && isSeparator(dir.back()))
        return dir + name;
    return dir + L'\\' + name;
}

std::vector<FolderOnPath> foldersDownTo(const std::wstring& path)
{
    const std::size_t rootEnd = rootLength(path);
    std::wstring walked = path.substr(0, rootEnd);
    if (walked.empty() || !isSeparator(walked.back()))
        walked += L'\\';
    std::vector<FolderOnPath> folders{{walked, walked}};
    for (const std::wstring_view part : partsOf(path, rootEnd)) {
        if (part.empty())
            continue;
        if (!isSeparator(walked.back()))
            walked += L'\\';
        walked += part;
        folders.push_back({walked, std::wstring(part)});
    }
    return folders;
}

} // namespace platform
