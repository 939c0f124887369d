#pragma once

// A fake file manager on a private bus. The test executable is the fake:
// its main() hands "--fake-file-manager" calls to runFakeFileManager, which
// serves org.freedesktop.FileManager1 on the bus in DBUS_STARTER_ADDRESS
// (set by the bus daemon when it starts the service, or by the test) and
// writes one line per ShowItems call to a record file: the URIs, each
// followed by a tab, then "startup=" and the startup id. This header must
// be among the test's sources, for moc.

#include "support/Files.h"
#include "support/PortalFixtures.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdio>

namespace support {

class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    explicit FakeFileManager(const QString& record) : record_(record) {}

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        QByteArray line;
        for (const QString& uri : uris)
            line += uri.toUtf8() + '\t';
        QFile out(record_);
        if (out.open(QIODevice::Append))
            out.write(line + "startup=" + startupId.toUtf8() + '\n');
    }
    void ShowFolders(const QStringList&, const QString&) {}
    void ShowItemProperties(const QStringList&, const QString&) {}

private:
    QString record_;
};

inline const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");

inline bool isFakeFileManagerCall(int argc, char** argv)
{
    return argc >= 3 && qstrcmp(argv[1], "--fake-file-manager") == 0;
}

// argv: --fake-file-manager RECORD. Says "ready" on its output once it
// serves (see RunningFake).
inline int runFakeFileManager(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(qgetenv("DBUS_STARTER_ADDRESS")),
                                                        QStringLiteral("fake-file-manager"));
    FakeFileManager fake(QString::fromLocal8Bit(argv[2]));
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fake, QDBusConnection::ExportAllSlots)
        || !bus.registerService(fileManagerService))
        return 1;
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    // Gone with its bus, and never outliving the test run.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        if (!bus.isConnected())
            QCoreApplication::quit();
    });
    watch.start(10);
    QTimer::singleShot(300000, &app, &QCoreApplication::quit);
    return app.exec();
}

// Lets the bus start the fake on the first call to it. Before the bus
// starts: a file added later is only seen once the daemon gets round to it.
inline bool installFakeFileManager(const PrivateBus& bus, const QString& record)
{
    const auto quoted = [](const QString& s) { return "'" + QFile::encodeName(s) + "'"; };
    return writeFile(bus.serviceDir() + QLatin1String("/filemanager.service"),
                     "[D-BUS Service]\nName=" + fileManagerService.toUtf8()
                         + "\nExec=" + quoted(QCoreApplication::applicationFilePath()) + " --fake-file-manager "
                         + quoted(record) + "\n");
}

} // namespace support
