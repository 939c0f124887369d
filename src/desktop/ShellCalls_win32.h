#pragma once

#include "platform/ScopedRestore.h"

#include <windows.h>

#include <shtypes.h>

#include <string>

namespace desktop::win32 {

// shell32's "open with" entry: shows the choice of programs for one file.
using OpenAsProc = void(WINAPI*)(HWND window, HINSTANCE instance, LPCWSTR path, int show);

// What the window keeps from start-up as ShellLibrary and OpenAsProc.
struct ShellEntry {
    HMODULE library = nullptr;
    OpenAsProc openAs = nullptr; // null when shell32 lacks OpenAs_RunDLLW
};

// LoadLibraryW(L"shell32.dll") and GetProcAddress(..., "OpenAs_RunDLLW"),
// once at start-up. Never fails: what cannot be had stays null.
ShellEntry loadShellEntry();

// The path the shell is handed for the file at path: the path itself where
// its plain form names the file (plainFormHolds), else its extended form,
// the only one that names it exactly.
std::wstring shellPath(const std::wstring& path);

// Opens the file at path with its registered program:
// ShellExecuteW(owner, L"open", shellPath(path), nullptr, nullptr,
// SW_SHOWNORMAL). The result is not examined; the shell tells the user
// itself.
void openWithDefaultProgram(HWND owner, const std::wstring& path);

// Shows the program choice for the file at path: proc(0, 0, shellPath(path),
// SW_SHOW).
void openWithProgramChoice(OpenAsProc proc, const std::wstring& path);

// Shows the file at path selected in its folder:
// SHOpenFolderAndSelectItems(ILCreateFromPathW(shellPath(path)), 0,
// nullptr, 0), within COM on the calling thread. The result is not
// examined.
void showInFolder(const std::wstring& path);

// The path of a shell item, as those who see the calls read it; empty for
// an item that is no file.
std::wstring itemPath(PCIDLIST_ABSOLUTE item);

// The SHOpenFolderAndSelectItems behind showInFolder; swapped by tests as
// below.
using OpenFolderProc = HRESULT(WINAPI*)(PCIDLIST_ABSOLUTE folder, UINT count, PCUITEMID_CHILD_ARRAY items, DWORD flags);
OpenFolderProc& openFolderCall();

// The ShellExecuteW behind openWithDefaultProgram; tests swap it through
// ScopedRestore to see the call without starting a program.
using ShellExecuteProc = HINSTANCE(WINAPI*)(HWND owner, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters,
                                            LPCWSTR directory, INT show);
ShellExecuteProc& shellExecuteCall();

} // namespace desktop::win32
