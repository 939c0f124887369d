#include "platform/desktop/ShellCalls_win32.h"

#include <shellapi.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

using platform::win32::loadShellEntry;
using platform::win32::openWithDefaultProgram;
using platform::win32::openWithProgramChoice;
using platform::win32::ShellEntry;
using platform::win32::shellExecuteCall;

namespace {

struct SeenCall {
    int calls = 0;
    HWND window = nullptr;
    HINSTANCE instance = nullptr;
    std::string operation;
    std::string file;
    bool noParameters = false;
    bool noDirectory = false;
    int show = -1;
};

SeenCall g_seen;

HINSTANCE WINAPI recordingShellExecute(HWND owner, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                                       INT show)
{
    ++g_seen.calls;
    g_seen.window = owner;
    g_seen.operation = operation;
    g_seen.file = file;
    g_seen.noParameters = parameters == nullptr;
    g_seen.noDirectory = directory == nullptr;
    g_seen.show = show;
    // What ShellExecuteA gives for "no program is associated".
    return reinterpret_cast<HINSTANCE>(SE_ERR_NOASSOC);
}

void WINAPI recordingOpenAs(HWND window, HINSTANCE instance, LPCSTR path, int show)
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
    EXPECT_EQ(entry.library, ::GetModuleHandleA("shell32.dll"));
    ASSERT_NE(entry.openAs, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(entry.openAs),
              reinterpret_cast<void*>(::GetProcAddress(entry.library, "OpenAs_RunDLLA")));
    ::FreeLibrary(entry.library);
}

TEST(ShellCalls, DefaultProgramThroughShellExecute)
{
    g_seen = {};
    const platform::ScopedRestore record(shellExecuteCall(), &recordingShellExecute);
    const auto owner = reinterpret_cast<HWND>(0x1234);
    openWithDefaultProgram(owner,
                           "C:\\Daten\\gr\xf6\xdf"
                           "e.xml");
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.window, owner);
    EXPECT_EQ(g_seen.operation, "open");
    EXPECT_EQ(g_seen.file,
              "C:\\Daten\\gr\xf6\xdf"
              "e.xml");
    EXPECT_TRUE(g_seen.noParameters);
    EXPECT_TRUE(g_seen.noDirectory);
    EXPECT_EQ(g_seen.show, SW_SHOWNORMAL);
}

TEST(ShellCalls, ProgramChoiceWithoutWindow)
{
    g_seen = {};
    g_seen.window = reinterpret_cast<HWND>(1);
    g_seen.instance = reinterpret_cast<HINSTANCE>(1);
    openWithProgramChoice(&recordingOpenAs, "D:\\a b\\c.xml");
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.window, nullptr);
    EXPECT_EQ(g_seen.instance, nullptr);
    EXPECT_EQ(g_seen.file, "D:\\a b\\c.xml");
    EXPECT_EQ(g_seen.show, SW_SHOW);
}

} // namespace
