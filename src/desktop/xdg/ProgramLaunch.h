#pragma once

#include <QByteArrayList>
#include <QString>

namespace desktop {

struct DesktopEntry;
struct XdgEnvironment;

// Starts argv (argv[0] an absolute program path) detached in workingDir
// (empty: ours), never through a shell: every argument reaches the program
// byte for byte. QProcess does it when every argument survives its
// QString round trip; otherwise the program is forked and executed with the
// raw bytes. The program gets our environment less preventBusAutolaunch's
// stand-in. False when the program could not be started.
bool startDetachedExact(const QByteArrayList& argv, const QString& workingDir);

// Starts app for the file at path (raw bytes) as its Exec line says, in a
// terminal (x-terminal-emulator -e) when it asks for one. False when it
// could not be started, also when it asks for a terminal and none is there.
bool launchApplication(const DesktopEntry& app, const QByteArray& path, const XdgEnvironment& env);

} // namespace desktop
