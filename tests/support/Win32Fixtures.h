#pragma once

#include "support/Files.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace support {

// A fresh, flat folder under the temporary folder, made and removed with
// the Win32 API; removal first clears the attributes a test gave.
class Win32Folder {
public:
    Win32Folder()
    {
        char temp[MAX_PATH + 1] = {};
        if (::GetTempPathA(sizeof temp, temp) == 0)
            throw std::runtime_error("no temporary folder");
        static unsigned serial = 0;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const std::string candidate = std::string(temp) + "such_w32_" + std::to_string(::GetCurrentProcessId())
                + "_" + std::to_string(++serial);
            if (::CreateDirectoryA(candidate.c_str(), nullptr))
                path_ = candidate;
        }
        if (path_.empty())
            throw std::runtime_error("cannot make a temporary folder");
    }
    ~Win32Folder()
    {
        WIN32_FIND_DATAA entry;
        const HANDLE find = ::FindFirstFileA((prefix() + "*").c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = entry.cFileName;
                if (name == "." || name == "..")
                    continue;
                ::SetFileAttributesA(at(name).c_str(), FILE_ATTRIBUTE_NORMAL);
                if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                    ::RemoveDirectoryA(at(name).c_str());
                else
                    ::DeleteFileA(at(name).c_str());
            } while (::FindNextFileA(find, &entry));
            ::FindClose(find);
        }
        ::RemoveDirectoryA(path_.c_str());
    }
    Win32Folder(const Win32Folder&) = delete;
    Win32Folder& operator=(const Win32Folder&) = delete;

    std::string prefix() const { return path_ + "\\"; }
    std::string at(const std::string& name) const { return prefix() + name; }

private:
    std::string path_;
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
