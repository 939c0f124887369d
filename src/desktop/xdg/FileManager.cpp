#include "desktop/xdg/FileManager.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>

namespace desktop {

namespace {

const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString fileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

// A file manager started on demand takes its time; then the folder is
// opened without it.
constexpr int callTimeoutMs = 10000;

// One connection to the bus the calls go to, made at the first call and
// again when the session's bus has changed; gone before the application.
QDBusConnection busAt(const QString& address)
{
    struct Bus {
        QString address;
        QString name;
    };
    static Bus bus;
    static int connections = 0;
    if (bus.address != address) {
        if (!bus.name.isEmpty())
            QDBusConnection::disconnectFromBus(bus.name);
        else
            qAddPostRoutine([] { QDBusConnection::disconnectFromBus(bus.name); });
        bus = {address, QStringLiteral("suchprogramm-filemanager-%1").arg(++connections)};
    }
    return QDBusConnection::connectToBus(address, bus.name);
}

} // namespace

void showItems(const QString& address, const QByteArrayList& urls, std::function<void(bool shown)> shown)
{
    QDBusConnection bus = busAt(address);
    if (!bus.isConnected()) {
        shown(false);
        return;
    }
    QStringList uris;
    for (const QByteArray& url : urls)
        uris << QString::fromLatin1(url);
    QDBusMessage call = QDBusMessage::createMethodCall(fileManagerService, fileManagerPath, fileManagerService,
                                                       QStringLiteral("ShowItems"));
    call << uris << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, callTimeoutMs), qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qApp,
                     [shown = std::move(shown)](QDBusPendingCallWatcher* answered) {
                         answered->deleteLater();
                         shown(!answered->isError());
                     });
}

} // namespace desktop
