// "Im Ordner anzeigen" on Linux: the file manager on the session bus is asked
// to show the file (ShowItems with its URL, exact for names that no URL
// parser, shell or UTF-8 decoder would keep), also one the bus starts on
// demand; where the bus has none, or there is no bus at all, the folder is
// opened with its default program, and no bus is ever started.

#include "desktop/FileTransfer.h"
#include "desktop/ShellOpen.h"
#include "support/DesktopFixtures.h"
#include "support/FileManagerFixtures.h"

#include <QApplication>
#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace support;

namespace {

// The record's lines, one per ShowItems call.
QByteArrayList shown(const QString& record)
{
    return recordLines(record);
}

} // namespace

class tst_FileManager : public QObject {
    Q_OBJECT

private slots:
    void showItemsToTheFileManager_data();
    void showItemsToTheFileManager();
    void fileManagerStartedByTheBus();
    void noFileManagerOpensTheFolder_data();
    void noFileManagerOpensTheFolder();
};

void tst_FileManager::showItemsToTheFileManager_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addRow("plain") << QByteArray("a.xml");
    QTest::addRow("blank, quotes, shell") << QByteArray("a b'\"$(rm -rf ~);`x`.xml");
    QTest::addRow("newline, percent, hash") << QByteArray("a\n100%#?.xml");
    QTest::addRow("not UTF-8") << QByteArray("caf\xe9\xff.xml");
}

void tst_FileManager::showItemsToTheFileManager()
{
    QFETCH(QByteArray, name);
    if (PrivateBus::daemonProgram().isEmpty())
        QSKIP("no dbus-daemon");
    QTemporaryDir dir;
    PrivateBus bus(dir.path());
    QVERIFY(bus.start());
    const QString record = dir.path() + QLatin1String("/shown");
    RunningFake fake;
    QVERIFY(fake.start(bus.address(), {QStringLiteral("--fake-file-manager"), record}));
    ScopedEnvironment env;
    env.set("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    const QByteArray path = folder + name;
    QVERIFY(writeFile(path, "<a/>"));
    struct Removed {
        QByteArray path;
        ~Removed() { ::unlink(path.constData()); }
    } removed{path};

    desktop::showInFolder(path, folder);
    QTRY_COMPARE_WITH_TIMEOUT(shown(record).size(), 1, portalWaitMs);
    QCOMPARE(shown(record).front(), desktop::fileUrl(path) + "\tstartup=");
    QVERIFY(QByteArray::fromPercentEncoding(desktop::fileUrl(path)).endsWith('/' + name));
}

// A file manager that is only activatable is started by the bus.
void tst_FileManager::fileManagerStartedByTheBus()
{
    if (PrivateBus::daemonProgram().isEmpty())
        QSKIP("no dbus-daemon");
    QTemporaryDir dir;
    PrivateBus bus(dir.path());
    const QString record = dir.path() + QLatin1String("/shown");
    QVERIFY(installFakeFileManager(bus, record));
    QVERIFY(bus.start());
    ScopedEnvironment env;
    env.set("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    const QByteArray path = QFile::encodeName(dir.path()) + "/b.xml";
    QVERIFY(writeFile(path, "<b/>"));

    desktop::showInFolder(path, QFile::encodeName(dir.path()) + '/');
    QTRY_COMPARE_WITH_TIMEOUT(shown(record).size(), 1, portalWaitMs);
    QCOMPARE(shown(record).front(), desktop::fileUrl(path) + "\tstartup=");
}

void tst_FileManager::noFileManagerOpensTheFolder_data()
{
    QTest::addColumn<bool>("withBus");
    QTest::addRow("a bus without a file manager") << true;
    QTest::addRow("no bus") << false;
}

// The folder goes to the default program for folders, as one argument; no
// bus is started where there is none.
void tst_FileManager::noFileManagerOpensTheFolder()
{
    QFETCH(bool, withBus);
    if (withBus && PrivateBus::daemonProgram().isEmpty())
        QSKIP("no dbus-daemon");
    XdgFolders xdg;
    QVERIFY(xdg.isValid());
    QVERIFY(
        writeFile(xdg.appDir(1) + QLatin1String("/ordner.desktop"),
                  desktopEntry("Ordner", QFile::encodeName(xdg.recorder()) + " %f", "MimeType=inode/directory;\n")));
    QVERIFY(writeFile(xdg.configHome() + QLatin1String("/mimeapps.list"),
                      "[Default Applications]\ninode/directory=ordner.desktop\n"));
    ScopedEnvironment env;
    xdg.applyToProcess(env);
    QTemporaryDir busDir;
    PrivateBus bus(busDir.path());
    if (withBus) {
        QVERIFY(bus.start());
        env.set("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    }
    QTemporaryDir files;
    const QByteArray folder = QFile::encodeName(files.path()) + "/Ordner $(x) \xe9/";
    QVERIFY(::mkdir(folder.constData(), 0700) == 0);
    QVERIFY(writeFile(folder + "c.xml", "<c/>"));
    struct Removed {
        QByteArray folder;
        ~Removed() { removeTree(folder); }
    } removed{folder};

    // A dialog instead of the program (none found for the folder) is closed
    // and counted, not waited for.
    int dialogs = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&dialogs] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ++dialogs;
            modal->close();
        }
    });
    poll.start(10);
    desktop::showInFolder(folder + "c.xml", folder);
    QTRY_COMPARE_WITH_TIMEOUT(recordedArgs(xdg.recordFile()), QByteArrayList{folder}, portalWaitMs);
    QCOMPARE(dialogs, 0);
    QVERIFY(QDir(xdg.runtimeDir()).isEmpty());
}

int main(int argc, char** argv)
{
    if (isFakeFileManagerCall(argc, argv))
        return runFakeFileManager(argc, argv);
    QApplication app(argc, argv);
    tst_FileManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_FileManager.moc"
