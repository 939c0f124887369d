#pragma once

#include <QByteArray>

class QDBusConnection;

namespace platform {

// Whether the desktop portal on bus offers org.freedesktop.portal.OpenURI:
// its service runs or can be started, and its object lists the interface.
// Every call waits at most timeoutMs; false on any failure.
bool portalOffersOpenUri(const QDBusConnection& bus, int timeoutMs);

// Asks the portal to let the user choose a program for the file at path (raw
// bytes) and open it once with it (OpenURI.OpenFile, ask=true, read-only).
// Only sends the request: the answer is not awaited. Nothing happens when
// the file cannot be opened.
void portalOpenFile(const QDBusConnection& bus, const QByteArray& path);

} // namespace platform
