#pragma once

#include <QString>

class QWindow;

namespace desktop {

// A handle by which other Wayland clients (the desktop portal) can name
// window's top-level surface as the parent of their dialogs: exported through
// the compositor's xdg-foreign protocol (zxdg_exporter_v2, else v1, which
// GNOME 43 offers alone). Empty when the platform is not Wayland, the window
// has no surface yet, or the compositor exports nothing. The export stays
// alive for the program's lifetime, so the handle stays valid for the portal.
QString exportedWaylandHandle(QWindow* window);

} // namespace desktop
