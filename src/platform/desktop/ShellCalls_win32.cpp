/*
 * Thin calls into shell32 for opening a file: the default program is reached through a replaceable
 * function pointer, the program choice through an address looked up by name at run time.
 */
#include "platform/desktop/ShellCalls_win32.h"

#include <shellapi.h>

namespace platform::win32 {

ShellEntry loadShellEntry()
{
    ShellEntry entry;
    entry.library = ::LoadLibraryA("shell32.dll");
    if (entry.library != nullptr)
        entry.openAs =
            reinterpret_cast<OpenAsProc>(reinterpret_cast<void*>(::GetProcAddress(entry.library, "OpenAs_RunDLLA")));
    return entry;
}

ShellExecuteProc& shellExecuteCall()
{
    // Handed out by reference, so assigning to it redirects later default opens.
    static ShellExecuteProc call = &::ShellExecuteA;
    return call;
}

void openWithDefaultProgram(HWND owner, const std::string& path)
{
    shellExecuteCall()(owner, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void openWithProgramChoice(OpenAsProc proc, const std::string& path)
{
    proc(nullptr, nullptr, path.c_str(), SW_SHOW);
}

} // namespace platform::win32
