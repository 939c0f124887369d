#pragma once

#include <QByteArrayList>
#include <QString>

#include <functional>

namespace desktop {

// Asks the file manager on the session bus at address to show the items at
// these file URLs, each selected in its folder
// (org.freedesktop.FileManager1.ShowItems; the bus starts one that is only
// activatable). Never waits: shown comes later, on the GUI thread, true
// when the file manager took the call, false when none answered (none on
// the bus, the bus not reachable, no answer within the call's time).
void showItems(const QString& address, const QByteArrayList& urls, std::function<void(bool shown)> shown);

} // namespace desktop
