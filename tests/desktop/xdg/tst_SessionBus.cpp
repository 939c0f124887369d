// Finding the session bus without ever starting one: the address from the
// environment or the standard socket in the runtime folder, and the
// stand-in that keeps libdbus from autolaunching a bus where there is none.

#include "desktop/xdg/SessionBus.h"
#include "support/Environment.h"
#include "support/Files.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A listening Unix socket at path, as a bus daemon leaves one.
bool makeSocket(const QByteArray& path)
{
    // The descriptor serves only to create the socket's file; what the tests need afterwards is
    // the entry in the folder, not an open socket.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path must be shorter than sun_path, not equal to it, so that the zeroed structure leaves a
    // terminating null after the copy. On Linux the array holds 108 bytes, so 107 is the longest
    // path accepted.
    if (size_t(path.size()) >= sizeof address.sun_path) {
        ::close(fd);
        return false;
    }
    memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // bind() creates the file, and closing the descriptor does not remove it. It stays until the
    // caller's temporary folder is deleted.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

} // namespace

// Each test function runs once per row of its _data function, with a temporary folder of its own
// for every row.
class tst_SessionBus : public QObject {
    Q_OBJECT

private slots:
    void address_data();
    void address();
    void standInOnlyWithoutBus_data();
    void standInOnlyWithoutBus();
};

void tst_SessionBus::address_data()
{
    QTest::addColumn<QByteArray>("variable"); // "<unset>": not set
    QTest::addColumn<QString>("runtime");     // socket, file, empty, other-user, <unset>
    QTest::addColumn<QString>("expected");    // @S: the socket's address

    // The variable wins even though a socket is there as well, and its text comes back unchanged,
    // guid included.
    QTest::addRow("address set") << QByteArray("unix:path=/run/x/bus,guid=1") << "socket"
                                 << "unix:path=/run/x/bus,guid=1";
    QTest::addRow("standard socket") << QByteArray("<unset>") << "socket"
                                     << "@S";
    // A variable that is set but empty counts as no address, so the search goes on to the runtime
    // folder.
    QTest::addRow("empty address, standard socket") << QByteArray() << "socket"
                                                    << "@S";
    QTest::addRow("runtime folder without socket") << QByteArray("<unset>") << "empty"
                                                   << "";
    // A file of the right name is not enough, it has to be a socket.
    QTest::addRow("a plain file named bus") << QByteArray("<unset>") << "file"
                                            << "";
    QTest::addRow("socket of another user") << QByteArray("<unset>") << "other-user"
                                            << "";
    QTest::addRow("no runtime folder") << QByteArray("<unset>") << "<unset>"
                                       << "";
}

void tst_SessionBus::address()
{
    QFETCH(QByteArray, variable);
    QFETCH(QString, runtime);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Characters the address must escape.
    const QByteArray runtimeDir = QFile::encodeName(dir.path()) + "/run time~,=;";
    QVERIFY(support::makeDir(runtimeDir));
    const QByteArray socket = runtimeDir + "/bus";
    if (runtime == QLatin1String("socket") || runtime == QLatin1String("other-user"))
        QVERIFY(makeSocket(socket));
    // "empty" and "<unset>" match none of these branches, so the folder stays without a bus entry.
    if (runtime == QLatin1String("file"))
        QVERIFY(support::writeFile(socket, "not a socket"));
    // Only the other-user row gets as far as lchown(), because the comparison before it
    // short-circuits. An unprivileged process may not give files away, so that row is then skipped
    // rather than failed.
    if (runtime == QLatin1String("other-user") && ::lchown(socket.constData(), ::getuid() + 1, ::getgid()) != 0)
        QSKIP("the socket cannot be handed to another user without root");

    support::ScopedEnvironment env;
    if (variable == "<unset>")
        env.unset("DBUS_SESSION_BUS_ADDRESS");
    else
        env.set("DBUS_SESSION_BUS_ADDRESS", variable);
    if (runtime == QLatin1String("<unset>"))
        env.unset("XDG_RUNTIME_DIR");
    else
        env.set("XDG_RUNTIME_DIR", runtimeDir);

    // The placeholder is resolved here because the temporary path differs on each run. The last
    // part is written out by hand since toPercentEncoding() leaves "~" as it is, while a D-Bus
    // address needs it as %7E: "/run time~,=;" becomes "/run%20time%7E%2C%3D%3B".
    if (expected == QLatin1String("@S"))
        expected = QStringLiteral("unix:path=")
            + QFile::decodeName(QFile::encodeName(dir.path()).toPercentEncoding("/"))
            + QStringLiteral("/run%20time%7E%2C%3D%3B/bus");
    QCOMPARE(desktop::sessionBusAddress(), expected);
}

void tst_SessionBus::standInOnlyWithoutBus_data()
{
    QTest::addColumn<QByteArray>("variable"); // "<unset>": not set
    QTest::addColumn<bool>("socket");
    QTest::addColumn<bool>("standIn");

    QTest::addRow("no bus") << QByteArray("<unset>") << false << true;
    QTest::addRow("empty address, no socket") << QByteArray() << false << true;
    QTest::addRow("address set") << QByteArray("unix:path=/run/x/bus") << false << false;
    QTest::addRow("standard socket") << QByteArray("<unset>") << true << false;
}

void tst_SessionBus::standInOnlyWithoutBus()
{
    QFETCH(QByteArray, variable);
    QFETCH(bool, socket);
    QFETCH(bool, standIn);

    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    if (socket)
        QVERIFY(makeSocket(QFile::encodeName(runtime.path()) + "/bus"));
    support::ScopedEnvironment env;
    if (variable == "<unset>")
        env.unset("DBUS_SESSION_BUS_ADDRESS");
    else
        env.set("DBUS_SESSION_BUS_ADDRESS", variable);
    env.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // Taken before preventBusAutolaunch(), which may change the variable this answer depends on.
    const QString before = desktop::sessionBusAddress();

    desktop::preventBusAutolaunch();
    QCOMPARE(desktop::busAddressIsStandIn(), standIn);
    if (standIn) {
        // Set, so that libdbus never falls back to autolaunching, yet no address of ours.
        QVERIFY(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"));
        QVERIFY(!qgetenv("DBUS_SESSION_BUS_ADDRESS").isEmpty());
        QCOMPARE(desktop::sessionBusAddress(), QString());
    } else {
        // qgetenv() gives an empty array for an unset variable, which is what the "<unset>" row
        // compares with.
        QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"), variable == "<unset>" ? QByteArray() : variable);
        QCOMPARE(desktop::sessionBusAddress(), before);
    }
}

// Runs the tests on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_SessionBus)
#include "tst_SessionBus.moc"
