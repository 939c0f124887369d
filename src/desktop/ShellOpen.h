#pragma once

#include "platform/ScopedRestore.h"
#include "widgets/NativeText.h"

#include <functional>

namespace desktop {

// Where the program-choice entry comes from, as known when it was resolved
// at start-up. The portal's answer comes later, so Portal says that it is
// asked first, not that it offers the choice.
enum class ProgramChoiceKind {
    None,    // no session bus and no usable desktop entry: no choice available
    Portal,  // a session bus: its desktop portal's "open with" dialog where it offers
             // OpenURI, else our own chooser (else the message that there is none)
    Chooser, // no session bus: our own chooser over the desktop entries
    Shell,   // Windows: shell32's OpenAs_RunDLLW, the shell's "open with" dialog
};

// The program-choice entry: shows a choice of programs for the file at path
// and opens it once with the chosen one, never making the choice permanent.
// Throws EInOutError when the file cannot be opened.
using OpenAsFunction = void (*)(const widgets::NativeText& path);

struct ProgramChoiceEntry {
    ProgramChoiceKind kind = ProgramChoiceKind::None;
    OpenAsFunction proc = nullptr; // null when kind is None
};

// Resolves the entry from the process environment: finds the session bus
// without ever starting one, asks its portal without waiting for the answer
// (the entry and openWithDefaultProgram wait for it only when they are
// called before it has come). Shows nothing, never throws, never fails.
// A later call replaces the question of an earlier one.
ProgramChoiceEntry resolveProgramChoice();

// Opens path with the default program for its type, no name passing
// through a script: the default application that the MIME settings name
// (mimeapps.list, the desktop entries), started directly. Only inside a
// sandbox, where those cannot be seen, through the portal's OpenURI
// (without asking). A type without an application gets the program choice,
// and a failed start an error box. Throws EInOutError when the file cannot
// be opened.
void openWithDefaultProgram(const widgets::NativeText& path);

// Tells the user, in German, that no program choice is available.
void showNoProgramChoice();

// Shows the file at path selected in its folder, which is folder: on Linux
// through the file manager on the session bus (FileManager1.ShowItems, never
// starting a bus), else, or where none answers, by opening folder with its
// default program (openWithDefaultProgram); on Windows through the shell
// (SHOpenFolderAndSelectItems). Throws EInOutError when the folder cannot
// be opened.
void showInFolder(const widgets::NativeText& path, const widgets::NativeText& folder);

// Test seam: while set, openWithDefaultProgram, showInFolder and the
// OpenAsFunction entries hand their path to the hook instead of reaching
// the desktop.
enum class OpenMode { Default, ProgramChoice, InFolder };
using ShellOpenHook = std::function<void(OpenMode mode, const widgets::NativeText& path)>;
ShellOpenHook& shellOpenHook(); // replaced through ScopedRestore

} // namespace desktop
