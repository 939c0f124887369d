/*
 * Wraps the shell calls, passing file paths through shellPath first; two of the calls go through
 * replaceable function pointers.
 */
#include "desktop/ShellCalls_win32.h"

#include "platform/Folders.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

namespace desktop::win32 {

// The library is left loaded: openAs points into it and is valid only until the caller frees it.
ShellEntry loadShellEntry()
{
    ShellEntry entry;
    entry.library = ::LoadLibraryW(L"shell32.dll");
    if (entry.library != nullptr)
        entry.openAs =
            reinterpret_cast<OpenAsProc>(reinterpret_cast<void*>(::GetProcAddress(entry.library, "OpenAs_RunDLLW")));
    return entry;
}

ShellExecuteProc& shellExecuteCall()
{
    static ShellExecuteProc call = &::ShellExecuteW;
    return call;
}

std::wstring shellPath(const std::wstring& path)
{
    return platform::plainFormHolds(path) ? path : platform::extendedPath(path);
}

void openWithDefaultProgram(HWND owner, const std::wstring& path)
{
    shellExecuteCall()(owner, L"open", shellPath(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

OpenFolderProc& openFolderCall()
{
    static OpenFolderProc call = &::SHOpenFolderAndSelectItems;
    return call;
}

void showInFolder(const std::wstring& path)
{
    // The shell's folder window is a COM object; the GUI thread has COM
    // already where Qt's Windows platform runs.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (PIDLIST_ABSOLUTE item = ::ILCreateFromPathW(shellPath(path).c_str())) {
        // With a count of 0, item names the file itself; the shell opens its parent folder and
        // selects it there.
        openFolderCall()(item, 0, nullptr, 0);
        ::ILFree(item);
    }
    // S_FALSE, for COM already initialised on this thread, also succeeds and needs its
    // CoUninitialize; a failed call must not be balanced.
    if (SUCCEEDED(com))
        ::CoUninitialize();
}

std::wstring itemPath(PCIDLIST_ABSOLUTE item)
{
    // Room for paths beyond MAX_PATH; the resize below cuts off the zero fill.
    std::wstring path(32768, L'\0');
    if (!::SHGetPathFromIDListEx(item, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT))
        return {};
    path.resize(wcslen(path.c_str()));
    return path;
}

// proc is called unchecked, so it must not be null.
void openWithProgramChoice(OpenAsProc proc, const std::wstring& path)
{
    proc(nullptr, nullptr, shellPath(path).c_str(), SW_SHOW);
}

} // namespace desktop::win32
