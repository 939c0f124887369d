#include "widgets/WindowIcon.h"

#include <QString>

// The resources live in a static library: their registration must be
// pulled in, and Q_INIT_RESOURCE names it outside of any namespace.
static void registerResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace widgets {

QIcon programIcon()
{
    registerResources();
    return QIcon(QStringLiteral(":/res/Suchprogramm.xpm"));
}

} // namespace widgets
