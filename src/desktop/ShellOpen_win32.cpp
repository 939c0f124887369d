#include "desktop/ShellOpen.h"

#include "desktop/ShellCalls_win32.h"

#include <QApplication>
#include <QWidget>

namespace desktop {

namespace {

// shell32 as the last resolveProgramChoice loaded it; it stays loaded while
// its entry may be called.
win32::ShellEntry& shellEntry()
{
    static win32::ShellEntry entry;
    return entry;
}

void chooseWithShell(const QString& path)
{
    if (shellOpenHook()) {
        shellOpenHook()(OpenMode::ProgramChoice, path);
        return;
    }
    win32::openWithProgramChoice(shellEntry().openAs, widgets::toNativeString(path));
}

} // namespace

ProgramChoiceEntry resolveProgramChoice()
{
    const win32::ShellEntry previous = shellEntry();
    shellEntry() = win32::loadShellEntry();
    if (previous.library != nullptr)
        ::FreeLibrary(previous.library);
    if (shellEntry().openAs == nullptr)
        return {};
    return {ProgramChoiceKind::Shell, &chooseWithShell};
}

void openWithDefaultProgram(const QString& path)
{
    if (shellOpenHook()) {
        shellOpenHook()(OpenMode::Default, path);
        return;
    }
    // The shell's messages (no program for the type, ...) belong to the
    // window the file was chosen in.
    const QWidget* window = QApplication::activeWindow();
    const HWND owner = window != nullptr ? reinterpret_cast<HWND>(window->winId()) : nullptr;
    win32::openWithDefaultProgram(owner, widgets::toNativeString(path));
}

} // namespace desktop

namespace desktop {

void showInFolder(const QString& path, const QString&)
{
    if (shellOpenHook()) {
        shellOpenHook()(OpenMode::InFolder, path);
        return;
    }
    win32::showInFolder(widgets::toNativeString(path));
}

} // namespace desktop
