#pragma once

#include "desktop/xdg/DesktopEntries.h"

#include <QList>

class QMimeType;

namespace desktop {

// The applications offered for one file, in the order the chooser lists them.
struct ApplicationChoice {
    // The default application first, then the others registered for the
    // type, then those registered for its parent types.
    QList<DesktopEntry> registered;
    // Every other application meant to be listed (not NoDisplay), by name.
    QList<DesktopEntry> others;
};

// Orders apps (as loadApplications returns them) for type, following the
// mimeapps.list files ([Default Applications], [Added Associations],
// [Removed Associations], desktop-specific files first), the mimeinfo.cache
// files and the MimeType keys. Nothing is ever written.
ApplicationChoice applicationsForType(const QMimeType& type, const QList<DesktopEntry>& apps,
                                      const XdgEnvironment& env);

} // namespace desktop
