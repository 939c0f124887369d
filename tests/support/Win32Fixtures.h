#pragma once

#include "support/Files.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace support {

// A fresh folder under the temporary folder, made and removed with the
// Win32 API (wide calls); removal first clears the attributes a test gave.
class Win32Folder {
public:
    Win32Folder()
    {
        wchar_t temp[MAX_PATH + 1] = {};
        if (::GetTempPathW(MAX_PATH + 1, temp) == 0)
            throw std::runtime_error("no temporary folder");
        static unsigned serial = 0;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const std::wstring candidate = std::wstring(temp) + L"such_w32_" + std::to_wstring(::GetCurrentProcessId())
                + L"_" + std::to_wstring(++serial);
            if (::CreateDirectoryW(candidate.c_str(), nullptr))
                path_ = candidate;
        }
        if (path_.empty())
            throw std::runtime_error("cannot make a temporary folder");
    }
    ~Win32Folder() { removeTree(path_); }
    Win32Folder(const Win32Folder&) = delete;
    Win32Folder& operator=(const Win32Folder&) = delete;

    const std::wstring& path() const { return path_; }
    std::wstring prefix() const { return path_ + L"\\"; }
    std::wstring at(const std::wstring& name) const { return prefix() + name; }

private:
    std::wstring path_;
};

// Closes a handle the test holds when the test ends, however it ends.
struct OwnedHandle {
    HANDLE handle = INVALID_HANDLE_VALUE;

    OwnedHandle() = default;
    ~OwnedHandle()
    {
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
};

// Whether the tests run under wine rather than on Windows itself.
inline bool underWine()
{
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

} // namespace support
