#pragma once

// Records what the window hands to the desktop instead of reaching it: the
// mode and the path of each call. On Windows the very shell calls are
// recorded (ShellExecuteW, SHOpenFolderAndSelectItems); on Linux the
// desktop's test hook takes them.

#include "Unit1.h"
#include "desktop/ShellOpen.h"
#include "platform/ScopedRestore.h"

#include <QList>
#include <QPair>

#ifdef _WIN32
#include "desktop/ShellCalls_win32.h"

#include <shellapi.h>

#include <string>
#endif

namespace support {

using Call = QPair<desktop::OpenMode, widgets::NativeText>;

struct Desktop {
    QList<Call> calls;
    static inline Desktop* self = nullptr;
#ifdef _WIN32
    // The default program: the very ShellExecuteW call, with its owner
    // window and the rest of its arguments.
    struct Execute {
        HWND owner;
        std::wstring operation;
        bool noParameters;
        bool noDirectory;
        int show;
    };
    QList<Execute> executes;
    const platform::ScopedRestore<desktop::win32::ShellExecuteProc> execute{
        desktop::win32::shellExecuteCall(),
        [](HWND owner, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show) {
            self->calls << Call(desktop::OpenMode::Default, QString::fromWCharArray(file));
            self->executes << Execute{owner, operation, parameters == nullptr, directory == nullptr, show};
            // What ShellExecuteW gives for "no program is associated"; not examined.
            return reinterpret_cast<HINSTANCE>(SE_ERR_NOASSOC);
        }};
    // The folder shown: the item the shell is to select, as a path again.
    const platform::ScopedRestore<desktop::win32::OpenFolderProc> openFolder{
        desktop::win32::openFolderCall(), [](PCIDLIST_ABSOLUTE item, UINT, PCUITEMID_CHILD_ARRAY, DWORD) {
            self->calls << Call(desktop::OpenMode::InFolder, QString::fromStdWString(desktop::win32::itemPath(item)));
            return S_OK;
        }};
#else
    const platform::ScopedRestore<desktop::ShellOpenHook> hook{
        desktop::shellOpenHook(), [this](desktop::OpenMode m, const widgets::NativeText& p) { calls << Call(m, p); }};
#endif
    // The program choice resolved at start-up depends on the machine; here
    // it is one whose calls are recorded the same way.
    const platform::ScopedRestore<desktop::OpenAsFunction> proc{
        OpenAsProc, [](const widgets::NativeText& p) { self->calls << Call(desktop::OpenMode::ProgramChoice, p); }};
    Desktop()
    {
        self = this;
    }
    ~Desktop()
    {
        self = nullptr;
    }
};

} // namespace support
