#include "desktop/FileTransfer.h"

#include <QMimeData>
#include <QStringList>
#include <QUrl>

namespace desktop {

QByteArray fileUrl(const QString& path)
{
    return QUrl::fromLocalFile(path).toEncoded();
}

std::unique_ptr<QMimeData> fileData(const QList<QString>& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    auto data = std::make_unique<QMimeData>();
    // Qt's Windows clipboard and drag make a file drop list of file URLs.
    data->setUrls(urls);
    data->setText(QStringList(paths).join(QStringLiteral("\r\n")));
    return data;
}

} // namespace desktop
