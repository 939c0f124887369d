/*
 * Checks which arguments the shell helpers hand to Windows, without opening a program or a window.
 * Recording functions with the signatures of the system calls take their place, either through
 * shellExecuteCall() and openFolderCall() or passed straight to openWithProgramChoice. They store
 * what they get in g_seen or g_folderCalls, which the tests clear before a call and read after it.
 * ScopedRestore puts the former function back at the end of each test. Only the lookup of the
 * shell32 function works on the real library.
 */
#include "desktop/ShellCalls_win32.h"
#include "support/Win32Fixtures.h"

#include <shellapi.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using desktop::win32::loadShellEntry;
using desktop::win32::openFolderCall;
using desktop::win32::openWithDefaultProgram;
using desktop::win32::openWithProgramChoice;
using desktop::win32::ShellEntry;
using desktop::win32::shellExecuteCall;
using desktop::win32::showInFolder;

namespace {

// What the last recorded call received. The strings are copies, so they outlast the call. The
// flags and show start with values no test expects, so a field that was not written is noticed.
struct SeenCall {
    int calls = 0;
    HWND window = nullptr;
    HINSTANCE instance = nullptr;
    std::wstring operation;
    std::wstring file;
    bool noParameters = false;
    bool noDirectory = false;
    int show = -1;
};

SeenCall g_seen;

HINSTANCE WINAPI recordingShellExecute(HWND owner, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters,
                                       LPCWSTR directory, INT show)
{
    ++g_seen.calls;
    g_seen.window = owner;
    // Operation and file must not be null here, as a std::wstring cannot be made from a null
    // pointer; the two arguments that may be null are kept as flags.
    g_seen.operation = operation;
    g_seen.file = file;
    g_seen.noParameters = parameters == nullptr;
    g_seen.noDirectory = directory == nullptr;
    g_seen.show = show;
    // What ShellExecuteW gives for "no program is associated".
    return reinterpret_cast<HINSTANCE>(SE_ERR_NOASSOC);
}

void WINAPI recordingOpenAs(HWND window, HINSTANCE instance, LPCWSTR path, int show)
{
    ++g_seen.calls;
    g_seen.window = window;
    g_seen.instance = instance;
    g_seen.file = path;
    g_seen.show = show;
}

TEST(ShellCalls, OpenAsProcIsFoundInShell32)
{
    const ShellEntry entry = loadShellEntry();
    ASSERT_NE(entry.library, nullptr);
    // GetModuleHandleW adds no reference to the library, so the single FreeLibrary at the end
    // matches the load in loadShellEntry().
    EXPECT_EQ(entry.library, ::GetModuleHandleW(L"shell32.dll"));
    ASSERT_NE(entry.openAs, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(entry.openAs),
              reinterpret_cast<void*>(::GetProcAddress(entry.library, "OpenAs_RunDLLW")));
    ::FreeLibrary(entry.library);
}

TEST(ShellCalls, DefaultProgramThroughShellExecute)
{
    g_seen = {};
    const platform::ScopedRestore record(shellExecuteCall(), &recordingShellExecute);
    // A made-up handle is enough, since the recorder only stores and compares it.
    const auto owner = reinterpret_cast<HWND>(0x1234);
    openWithDefaultProgram(owner, L"C:\\Daten\\gr\u00f6\u00dfe.xml");
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.window, owner);
    EXPECT_EQ(g_seen.operation, L"open");
    EXPECT_EQ(g_seen.file, L"C:\\Daten\\gr\u00f6\u00dfe.xml");
    EXPECT_TRUE(g_seen.noParameters);
    EXPECT_TRUE(g_seen.noDirectory);
    EXPECT_EQ(g_seen.show, SW_SHOWNORMAL);
}

TEST(ShellCalls, ProgramChoiceWithoutWindow)
{
    g_seen = {};
    // Both default to null, which is also the expected value. Starting from 1 shows that null was
    // really passed.
    g_seen.window = reinterpret_cast<HWND>(1);
    g_seen.instance = reinterpret_cast<HINSTANCE>(1);
    openWithProgramChoice(&recordingOpenAs, L"D:\\a b\\c.xml");
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.window, nullptr);
    EXPECT_EQ(g_seen.instance, nullptr);
    EXPECT_EQ(g_seen.file, L"D:\\a b\\c.xml");
    EXPECT_EQ(g_seen.show, SW_SHOW);
}

// Both calls get the file's path as it is where its plain form names the
// file, names of any script included; a path too long for that, or whose
// name ends in a blank, goes in its extended form, the only one that names
// the file.
TEST(ShellCalls, PathNamesExactlyTheFile)
{
    // 3 + 150 + 1 + 150 = 304 characters, beyond the 260 of MAX_PATH, while each folder name alone
    // stays within the 255 a name may have.
    const std::wstring deep = L"C:\\" + std::wstring(150, L'a') + L"\\" + std::wstring(150, L'b');
    // The doubled backslash after the drive is passed on unchanged. In plain form Windows drops a
    // blank at the end of a name, so "leer.xml " would name another file.
    const struct {
        std::wstring path;
        std::wstring handed;
    } cases[] = {
        {L"C:\\Daten\\\u0141\u00f3d\u017a.xml", L"C:\\Daten\\\u0141\u00f3d\u017a.xml"},
        {L"C:\\Daten\\\U0001F600.xml", L"C:\\Daten\\\U0001F600.xml"},
        {L"C:\\\\wurzel.xml", L"C:\\\\wurzel.xml"},
        {deep + L"\\\u65e5\u672c.xml", L"\\\\?\\" + deep + L"\\\u65e5\u672c.xml"},
        {L"C:\\Daten\\leer.xml ", L"\\\\?\\C:\\Daten\\leer.xml "},
    };
    const platform::ScopedRestore record(shellExecuteCall(), &recordingShellExecute);
    for (const auto& c : cases) {
        g_seen = {};
        openWithDefaultProgram(nullptr, c.path);
        EXPECT_EQ(g_seen.file, c.handed);
        // Cleared between the two calls, or the path left by the first could pass for the
        // second's.
        g_seen = {};
        openWithProgramChoice(&recordingOpenAs, c.path);
        EXPECT_EQ(g_seen.file, c.handed);
    }
}

// What SHOpenFolderAndSelectItems was asked: the item to select, as a path
// again, and the rest of its arguments.
struct FolderCall {
    std::wstring item;
    UINT count = 1;
    bool noItems = false;
    DWORD flags = 1;
};
std::vector<FolderCall> g_folderCalls;

HRESULT WINAPI recordingOpenFolder(PCIDLIST_ABSOLUTE item, UINT count, PCUITEMID_CHILD_ARRAY items, DWORD flags)
{
    // Turned into a path during the call, so the test does not hold on to an item list that
    // belongs to the caller.
    g_folderCalls.push_back({desktop::win32::itemPath(item), count, items == nullptr, flags});
    return S_OK;
}

// The shell is asked to open the file's folder with the file selected: one
// item, given whole, names outside the code page kept.
TEST(ShellCalls, ShowInFolderSelectsTheFile)
{
    support::Win32Folder folder;
    const std::vector<std::wstring> names = {L"a b.xml", L"\u0141\u00f3d\u017a $(rm).xml",
                                             L"\u65e5\u672c \U0001F600.xml"};
    const platform::ScopedRestore record(openFolderCall(), &recordingOpenFolder);
    for (const std::wstring& name : names) {
        ASSERT_TRUE(support::writeFile(folder.at(name), "<a/>"));
        g_folderCalls.clear();
        showInFolder(folder.at(name));
        // Has to be an ASSERT, because the lines below index the first element.
        ASSERT_EQ(g_folderCalls.size(), 1U);
        EXPECT_EQ(g_folderCalls[0].item, folder.at(name));
        // A count of 0 without an item array tells the shell that the item given is itself the one
        // to select, in its parent folder.
        EXPECT_EQ(g_folderCalls[0].count, 0U);
        EXPECT_TRUE(g_folderCalls[0].noItems);
        EXPECT_EQ(g_folderCalls[0].flags, 0U);
    }
}

} // namespace
