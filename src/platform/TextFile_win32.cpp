#include "platform/TextFile.h"

#include "platform/DirectorySearch.h"
#include "platform/Folders.h"
#include "platform/InOutError.h"
#include "platform/SysCalls.h"

#include <algorithm>

namespace platform {

namespace {
HANDLE fileHandle(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// The error of the call that just failed, through the message table.
EInOutError lastError()
{
    return EInOutError::fromCode(static_cast<int>(::GetLastError()));
}
} // namespace

TextFile::~TextFile()
{
    if (handle_ != kNone)
        sys::calls().closeHandle(fileHandle(handle_));
}

bool TextFile::open(const std::wstring& path)
{
    if (handle_ != kNone)
        close();
    const std::wstring extended = extendedPath(path);
    const HANDLE file = sys::calls().createFile(extended.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) {
        const EInOutError error = lastError();
        // A folder put in place of a listed file is refused as "access
        // denied"; like on Linux it is no text file rather than an error.
        const DWORD attributes = ::GetFileAttributesW(extended.c_str());
        if (error.code() == static_cast<int>(ERROR_ACCESS_DENIED) && attributes != INVALID_FILE_ATTRIBUTES
            && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return false;
        throw error;
    }
    // A device or pipe could block a read; only disk files are searched.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        sys::calls().closeHandle(file);
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return true;
}

bool TextFile::open(const DirectorySearch& listing)
{
    return open(pathIn(listing.folderPrefix(), listing.name()));
}

bool TextFile::open(const NativeString& folderPrefix, int, const NativeString& name, bool)
{
    return open(folderPrefix + name);
}

std::size_t TextFile::read(char* buf, std::size_t n)
{
    // ReadFile takes a 32-bit count; callers read in blocks far below that.
    const auto want = static_cast<DWORD>(std::min<std::size_t>(n, MAXDWORD));
    DWORD got = 0;
    if (!sys::calls().readFile(fileHandle(handle_), buf, want, &got))
        throw lastError();
    return got;
}

void TextFile::adviseWillNeed() noexcept
{
    // Windows reads sequential files ahead by itself.
}

bool TextFile::stamp(bool, FileStamp& stamp) const
{
    return handle_ != kNone && stampOf(fileHandle(handle_), stamp);
}

void TextFile::close()
{
    if (handle_ == kNone)
        return;
    const HANDLE file = fileHandle(handle_);
    // The handle is not used again whether or not CloseHandle succeeds.
    handle_ = kNone;
    if (!sys::calls().closeHandle(file))
        throw lastError();
}

} // namespace platform
