#include "widgets/WindowIcon.h"

#include <QImage>
#include <QPixmap>

#include <windows.h>

namespace widgets {

QIcon programIcon()
{
    // A null module name means the running program itself; without the resource the caller gets a
    // null icon.
    const HICON icon = ::LoadIconW(::GetModuleHandleW(nullptr), L"MAINICON");
    if (icon == nullptr)
        return {};
    return QIcon(QPixmap::fromImage(QImage::fromHICON(icon)));
}

} // namespace widgets
