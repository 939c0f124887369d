/*
 * Checks Snap's variable, where even an empty value counts, then Flatpak's file.
 */
#include "desktop/xdg/Sandbox.h"

#include <QFileInfo>
#include <QtGlobal>

namespace desktop {

bool insideSandbox()
{
    return qEnvironmentVariableIsSet("SNAP") || QFileInfo::exists(QStringLiteral("/.flatpak-info"));
}

} // namespace desktop
