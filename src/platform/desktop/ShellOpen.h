#pragma once

#include "platform/core/ScopedRestore.h"

#include <QByteArray>
#include <functional>

class QDBusConnection;
class QWidget;

namespace platform {

struct XdgEnvironment;

// Where the program-choice entry came from when it was resolved at start-up.
enum class ProgramChoiceKind {
    None,    // neither the desktop portal nor any desktop entries: no choice available
    Portal,  // org.freedesktop.portal.OpenURI on the session bus ("open with" chooser)
    Chooser, // our own chooser over the desktop entries registered for the MIME type
    Shell,   // Windows: shell32's OpenAs_RunDLLA, the shell's "open with" dialog
};

// The program-choice entry: shows a choice of programs for the file at path
// (raw bytes) and opens it once with the chosen one, never making the choice
// permanent. Never blocks on the portal.
using OpenAsFunction = void (*)(const QByteArray& path);

struct ProgramChoiceEntry {
    ProgramChoiceKind kind = ProgramChoiceKind::None;
    OpenAsFunction proc = nullptr; // null when kind is None
};

// Resolves the entry once; shows nothing, never throws, never fails.
ProgramChoiceEntry resolveProgramChoice();

// Added member: the resolution itself on a given bus and environment, for
// tests with a private bus and fixture folders. resolveProgramChoice() is
// this on the session bus and the process environment, waiting at most
// 500 ms per bus call.
ProgramChoiceEntry resolveProgramChoiceOn(const QDBusConnection& bus, const XdgEnvironment& env, int timeoutMs);

// Opens path (raw bytes) with the desktop's registered program; the result
// is not examined.
void openWithDefaultProgram(const QByteArray& path);

// Tells the user, in German, that no program choice is available.
void showNoProgramChoice();

// Test seam: while set, openWithDefaultProgram and the OpenAsFunction entries
// hand their path to the hook instead of reaching the desktop.
enum class OpenMode { Default, ProgramChoice };
using ShellOpenHook = std::function<void(OpenMode mode, const QByteArray& path)>;
ShellOpenHook& shellOpenHook(); // replaced through ScopedRestore

} // namespace platform
