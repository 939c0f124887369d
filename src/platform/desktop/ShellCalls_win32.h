#pragma once

#include "platform/core/ScopedRestore.h"

#include <windows.h>

#include <string>

namespace platform::win32 {

// shell32's "open with" entry: shows the choice of programs for one file.
using OpenAsProc = void(WINAPI*)(HWND window, HINSTANCE instance, LPCSTR path, int show);

// What the window keeps from start-up as ShellLibrary and OpenAsProc.
struct ShellEntry {
    HMODULE library = nullptr;
    OpenAsProc openAs = nullptr; // null when shell32 lacks OpenAs_RunDLLA
};

// LoadLibraryA("shell32.dll") and GetProcAddress(..., "OpenAs_RunDLLA"),
// once at start-up. Never fails: what cannot be had stays null.
ShellEntry loadShellEntry();

// Opens path (ANSI code page) with its registered program:
// ShellExecuteA(owner, "open", path, nullptr, nullptr, SW_SHOWNORMAL). The
// result is not examined; the shell tells the user itself.
void openWithDefaultProgram(HWND owner, const std::string& path);

// Shows the program choice for path: proc(0, 0, path, SW_SHOW).
void openWithProgramChoice(OpenAsProc proc, const std::string& path);

// The ShellExecuteA behind openWithDefaultProgram; tests swap it through
// ScopedRestore to see the call without starting a program.
using ShellExecuteProc = HINSTANCE(WINAPI*)(HWND owner, LPCSTR operation, LPCSTR file, LPCSTR parameters,
                                            LPCSTR directory, INT show);
ShellExecuteProc& shellExecuteCall();

} // namespace platform::win32
