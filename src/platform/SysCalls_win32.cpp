#include "platform/SysCalls.h"

namespace platform::sys {

namespace {
// The table holds only what varies; no security attributes, no template.
HANDLE createFileReal(const wchar_t* path, DWORD access, DWORD share, DWORD disposition)
{
    return ::CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

BOOL readFileReal(HANDLE file, void* buf, DWORD n, DWORD* got)
{
    return ::ReadFile(file, buf, n, got, nullptr);
}

BOOL closeHandleReal(HANDLE file)
{
    return ::CloseHandle(file);
}

constexpr Calls kReal{&createFileReal, &readFileReal, &closeHandleReal};
} // namespace

const Calls& realCalls()
{
    return kReal;
}

} // namespace platform::sys
