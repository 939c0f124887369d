/*
 * Puts the platform's fileData on the clipboard, which takes ownership of the released object.
 */
#include "desktop/FileTransfer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace desktop {

void copyToClipboard(const QList<widgets::NativeText>& paths)
{
    QGuiApplication::clipboard()->setMimeData(fileData(paths).release());
}

} // namespace desktop
