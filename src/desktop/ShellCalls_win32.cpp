#include "desktop/ShellCalls_win32.h"

#include "platform/Folders.h"

#include <shellapi.h>

namespace desktop::win32 {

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

void openWithProgramChoice(OpenAsProc proc, const std::wstring& path)
{
    proc(nullptr, nullptr, shellPath(path).c_str(), SW_SHOW);
}

} // namespace desktop::win32
