/*
 * Builds the clipboard and drag formats from raw path bytes, percent-encoding them for the URLs
 * and decoding them only for the text.
 */
#include "desktop/FileTransfer.h"

#include "desktop/xdg/ExecLine.h"

#include <QMimeData>
#include <QStringList>

namespace desktop {

QByteArray fileUrl(const QByteArray& path)
{
    return fileUrlFor(path);
}

std::unique_ptr<QMimeData> fileData(const QList<QByteArray>& paths)
{
    QByteArrayList urls;
    QStringList shown;
    for (const QByteArray& path : paths) {
        urls << fileUrl(path);
        shown << widgets::decodeName(path);
    }
    auto data = std::make_unique<QMimeData>();
    data->setText(shown.join(QLatin1Char('\n')));
    // Each URI line ends in CRLF, the last included, so two files give two CRLFs.
    data->setData(QStringLiteral("text/uri-list"), urls.join("\r\n") + "\r\n");
    data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + urls.join('\n'));
    return data;
}

} // namespace desktop
