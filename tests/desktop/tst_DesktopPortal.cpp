// The portal side of the program choice against a fake desktop portal on
// private buses. The same executable is the fake: run with --fake-portal it
// serves org.freedesktop.portal.Desktop on the bus in DBUS_STARTER_ADDRESS
// (set by the bus daemon when it starts the service, or by the test) and
// writes one line per OpenFile call to a record file.

#include "platform/desktop/ShellOpen.h"
#include "support/DesktopFixtures.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
// An upper limit for each single wait; the waits end as soon as their condition holds.
constexpr int waitMs = 20000;

// ---- the fake portal ----

class FakeOpenUri : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.OpenURI")

public:
    explicit FakeOpenUri(const QString& record) : record_(record) {}

public slots:
    // Everything recorded about the file comes from the descriptor, since no path is passed in the
    // call. The line is built to equal what expectedLine() works out from the path on the test
    // side.
    QDBusObjectPath OpenFile(const QString& parentWindow, const QDBusUnixFileDescriptor& fd, const QVariantMap& options)
    {
        const int handle = fd.fileDescriptor();
        struct stat st {};
        const bool statted = fstat(handle, &st) == 0;
        const int flags = fcntl(handle, F_GETFL);
        // Reads at offset 0, wherever the descriptor's position stands. On a FIFO pread fails, and
        // the negative result becomes empty content, which is also what expectedLine() finds
        // there. Both sides stop at 4096 bytes.
        QByteArray content(4096, '\0');
        const ssize_t got = pread(handle, content.data(), size_t(content.size()), 0);
        content.resize(got > 0 ? got : 0);

        // Records the type along with the value, so a bool true gives "bool:true" and can be told
        // from the string "true", which gives "QString:true". A missing key gives "none:".
        const auto option = [&options](const QString& key) {
            const QVariant value = options.value(key);
            return QByteArray(value.metaType().name() ? value.metaType().name() : "none") + ':'
                + value.toString().toUtf8();
        };
        // Content is written as hex, so a line feed inside the file cannot split the record, which
        // recordLines() takes apart at line ends. Device and inode identify the file independently
        // of its name. The order of the fields must match expectedLine().
        const QByteArray line = "parent=" + parentWindow.toUtf8() + "\task=" + option(QStringLiteral("ask"))
            + "\twritable=" + option(QStringLiteral("writable"))
            + "\taccmode=" + ((flags & O_ACCMODE) == O_RDONLY ? "rdonly" : "other")
            + "\tdev=" + QByteArray::number(statted ? qulonglong(st.st_dev) : 0) + "\tino="
            + QByteArray::number(statted ? qulonglong(st.st_ino) : 0) + "\tcontent=" + content.toHex() + '\n';
        // Opened for each call and closed on return, so the line is in the file before the reply
        // goes out.
        QFile out(record_);
        if (out.open(QIODevice::Append))
            out.write(line);
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/fake"));
    }

private:
    QString record_;
};

// Stands in for a portal that offers other interfaces but not OpenURI.
class FakeSettings : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public slots:
    // One exported slot is enough for the object at the portal's path to carry this interface.
    uint version() { return 1; }
};

// Expects the record file in argv[2] and optionally "without-openuri" in argv[3]; main() has
// checked that argc is at least 3. Returns 1 without printing "ready" if the object or the service
// name cannot be registered, which RunningFake::start() sees as an exit without a line.
int runFakePortal(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString record = QString::fromLocal8Bit(argv[2]);
    const bool withOpenUri = argc < 4 || qstrcmp(argv[3], "without-openuri") != 0;
    // Connects to the address given explicitly, so the session bus setting inherited from the test
    // plays no part.
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(qgetenv("DBUS_STARTER_ADDRESS")),
                                                        QStringLiteral("fake-portal"));
    // OpenFile's parameter type must be known by name before the object is exported.
    qRegisterMetaType<QDBusUnixFileDescriptor>();
    FakeOpenUri openUri(record);
    FakeSettings settings;
    QObject* served = withOpenUri ? static_cast<QObject*>(&openUri) : &settings;
    // The object comes first: as soon as the name is owned, calls can arrive, and they must find
    // something at the path.
    if (!bus.registerObject(portalPath, served, QDBusConnection::ExportAllSlots) || !bus.registerService(portalService))
        return 1;
    // A fake started by the bus daemon is no child of the test, so killFake() needs this file to
    // find it.
    QFile pid(record + QLatin1String(".pid"));
    if (pid.open(QIODevice::WriteOnly))
        pid.write(QByteArray::number(QCoreApplication::applicationPid()));
    pid.close();
    fputs("ready\n", stdout);
    // Standard output is a pipe here and would be buffered, leaving the parent waiting for "ready"
    // until its time ran out.
    fflush(stdout);

    // Gone with its bus, and never outliving the test run.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&bus] {
        if (!bus.isConnected())
            QCoreApplication::quit();
    });
    watch.start(100);
    QTimer::singleShot(300000, &app, &QCoreApplication::quit);
    return app.exec();
}

// ---- the test side ----

// Children of the test go with it, even when it aborts.
void dieWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// A bus daemon of our own whose only service folder is <dir>/services.
class PrivateBus {
public:
    // The folder exists from here on, so installFakePortal() can write into it before start() and
    // the daemon finds it when it reads its configuration. mkpath creates dir itself as well.
    explicit PrivateBus(const QString& dir) : dir_(dir) { QDir().mkpath(serviceDir()); }

    // Empty if the program is not found, which main() turns into daemonMissing.
    static QString daemonProgram() { return QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")); }

    ~PrivateBus()
    {
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.kill();
            daemon_.waitForFinished(waitMs);
        }
    }

    // Writes the configuration, runs the daemon and returns once it has printed its address. On
    // false, address() remains empty.
    bool start()
    {
        // With unix:dir= the daemon picks the socket's name inside the folder itself, so the
        // address is known only from its output. The paths are escaped because they stand in XML
        // text, where a & or < would break the file. The policy lets any client own names and send
        // messages; without it the fake could not take the portal's name.
        const QByteArray config = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig>\n"
                                  "  <type>session</type>\n"
                                  "  <listen>unix:dir="
            + dir_.toHtmlEscaped().toUtf8()
            + "</listen>\n"
              "  <servicedir>"
            + serviceDir().toHtmlEscaped().toUtf8()
            + "</servicedir>\n"
              "  <policy context=\"default\">\n"
              "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
              "    <allow eavesdrop=\"true\"/>\n"
              "    <allow own=\"*\"/>\n"
              "  </policy>\n"
              "</busconfig>\n";
        const QString configFile = dir_ + QLatin1String("/bus.conf");
        if (!support::writeFile(configFile, config))
            return false;
        // Its complaints (it cannot raise the fd limit, it starts a service) go to a log.
        daemon_.setStandardErrorFile(dir_ + QLatin1String("/bus.log"));
        daemon_.setChildProcessModifier(dieWithParent);
        // With --nofork the daemon stays the very process QProcess started, so the kill in the
        // destructor reaches it.
        daemon_.start(daemonProgram(),
                      {QLatin1String("--config-file=") + configFile, QStringLiteral("--print-address"),
                       QStringLiteral("--nofork")});
        if (!daemon_.waitForStarted(waitMs))
            return false;
        // Output may come in pieces, so this waits for a whole line. The wait also fails when the
        // daemon exits, not only when time runs out.
        while (!daemon_.canReadLine()) {
            if (!daemon_.waitForReadyRead(waitMs))
                return false;
        }
        address_ = QString::fromUtf8(daemon_.readLine().trimmed());
        return !address_.isEmpty();
    }

    // Empty until start() has succeeded. The no-bus rows of resolve() use that to get a connection
    // that is not connected.
    QString address() const { return address_; }
    QString serviceDir() const { return dir_ + QLatin1String("/services"); }

    // Lets the daemon start the fake portal on first use. Before start():
    // a file added later is only seen once the daemon gets round to it.
    bool installFakePortal(const QString& record, bool withOpenUri) const
    {
        // The daemon splits the Exec line into arguments much as a shell would; the quotes keep a
        // path with blanks in one piece.
        const auto quoted = [](const QString& s) { return "'" + QFile::encodeName(s) + "'"; };
        return support::writeFile(serviceDir() + QLatin1String("/portal.service"),
                                  "[D-BUS Service]\nName=" + portalService.toUtf8()
                                      + "\nExec=" + quoted(QCoreApplication::applicationFilePath()) + " --fake-portal "
                                      + quoted(record) + (withOpenUri ? "" : " without-openuri") + "\n");
    }

private:
    QString dir_;
    QString address_;
    QProcess daemon_;
};

// The fake portal started by the test itself, already on the bus.
class RunningFake {
public:
    ~RunningFake()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(waitMs);
        }
    }

    // Returns true once the fake has printed "ready", by which time its object and name are
    // registered. Needs the application object, because the program to run comes from
    // applicationFilePath().
    bool start(const QString& address, const QString& record, bool withOpenUri)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The same variable the bus daemon sets for a service it starts, so the fake connects in
        // one way in both cases.
        env.insert(QStringLiteral("DBUS_STARTER_ADDRESS"), address);
        process_.setProcessEnvironment(env);
        // Error output shows up among the test's own, while standard output remains readable for
        // the "ready" line.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setChildProcessModifier(dieWithParent);
        QStringList args{QStringLiteral("--fake-portal"), record};
        if (!withOpenUri)
            args << QStringLiteral("without-openuri");
        process_.start(QCoreApplication::applicationFilePath(), args);
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(waitMs))
                return false;
        }
        return process_.readLine().trimmed() == "ready";
    }

private:
    QProcess process_;
};

// The private bus the process's session bus points at, started in main()
// before anything could reach for the session bus.
PrivateBus* sessionBus = nullptr;
// Set in main(). It separates a daemon that is not installed, which skips the tests, from one that
// failed to start, which fails them.
bool daemonMissing = false;

// A record file that does not exist yet reads as no calls. Splitting "a\n" gives "a" and an empty
// piece; the empty one is removed, so the list's size is the number of calls.
QByteArrayList recordLines(const QString& record)
{
    QFile in(record);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QByteArrayList lines = in.readAll().split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

// The line the fake writes for a call for the file at path, read-only and
// with the choice asked for.
QByteArray expectedLine(const QByteArray& path)
{
    struct stat st {};
    // Returned in place of a record line, so the comparison in the test fails and shows the path.
    if (stat(path.constData(), &st) != 0)
        return "cannot stat " + path;
    // Raw bytes for the name; O_NONBLOCK, as a FIFO without writer would wait.
    QByteArray content;
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        char buffer[4096];
        // On a FIFO without a writer this returns 0 at once, so the expected content is empty.
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        content = QByteArray(buffer, got > 0 ? got : 0);
        ::close(fd);
    }
    // No line feed at the end, because recordLines() has already split it off.
    return "parent=\task=bool:true\twritable=bool:false\taccmode=rdonly\tdev="
        + QByteArray::number(qulonglong(st.st_dev)) + "\tino=" + QByteArray::number(qulonglong(st.st_ino))
        + "\tcontent=" + content.toHex();
}

// Ends a fake that the bus daemon started. Without a pid file nothing was started, and nothing
// happens.
void killFake(const QString& record)
{
    QFile pid(record + QLatin1String(".pid"));
    if (pid.open(QIODevice::ReadOnly)) {
        const pid_t id = pid_t(pid.readAll().toLongLong());
        // An empty or unreadable number gives 0, and kill() with 0 or a negative id would signal
        // whole process groups, the test's own among them.
        if (id > 0)
            ::kill(id, SIGTERM);
    }
}

} // namespace

// The tests from sessionEntryIsPortal on share one fake on the session bus, one record file and
// one resolved entry, all set up in initTestCase(). The record grows from test to test, so each
// test notes the lines there before its call and compares only those added after. resolve() keeps
// apart from this, with a bus and a record of its own for each row.
class tst_DesktopPortal : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void resolve_data();
    void resolve();
    void sessionEntryIsPortal();
    void openFileCall_data();
    void openFileCall();
    void unopenableFileSendsNothing();
    void hookTakesPortalChoice();

private:
    QByteArray makeFile(const QByteArray& name, const QByteArray& content);

    QTemporaryDir dir_;
    // Declared after dir_ and so destroyed before it: the fake is stopped before the folder with
    // its record is removed.
    RunningFake sessionFake_;
    QString sessionRecord_;
    platform::ProgramChoiceEntry sessionEntry_;
    // Files to unlink after the current test function or data row, as raw bytes.
    QByteArrayList made_;
};

void tst_DesktopPortal::initTestCase()
{
    // Skipping or failing in initTestCase() keeps the other test functions from running, so they
    // can rely on what is set up here.
    if (daemonMissing)
        QSKIP("dbus-daemon is not installed (Debian package dbus-daemon): no private bus for the portal tests");
    QVERIFY2(sessionBus != nullptr, "the private session bus did not start");
    QVERIFY(dir_.isValid());
    sessionRecord_ = dir_.path() + QLatin1String("/session-record");
    // Has to be on the bus before the next line resolves the choice. This bus has no service file,
    // so the daemon could not start a portal on demand.
    QVERIFY(sessionFake_.start(sessionBus->address(), sessionRecord_, true));
    sessionEntry_ = platform::resolveProgramChoice();
}

void tst_DesktopPortal::cleanup()
{
    // Raw names, which QTemporaryDir could not remove through QString.
    for (const QByteArray& path : std::as_const(made_))
        ::unlink(path.constData());
    made_.clear();
}

// Creates the file through the system calls, as a name that is not valid UTF-8 would not survive a
// QString. Returns the full path, or an empty array if the file could not be created or fully
// written.
QByteArray tst_DesktopPortal::makeFile(const QByteArray& name, const QByteArray& content)
{
    const QByteArray path = QFile::encodeName(dir_.path()) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return {};
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    ::close(fd);
    // Noted even after a short write, so cleanup() removes the incomplete file too.
    made_ << path;
    return written ? path : QByteArray();
}

// A portal with OpenURI wins whether or not there are entries. Without one, an entry whose program
// exists leads to the chooser, and with neither the result is None.
void tst_DesktopPortal::resolve_data()
{
    QTest::addColumn<QString>("portal"); // running, activatable, without-openuri, none, no-bus
    QTest::addColumn<bool>("entries");
    QTest::addColumn<platform::ProgramChoiceKind>("expected");

    using Kind = platform::ProgramChoiceKind;
    QTest::addRow("portal running") << "running" << true << Kind::Portal;
    QTest::addRow("portal started on demand") << "activatable" << true << Kind::Portal;
    QTest::addRow("portal running, no entries") << "running" << false << Kind::Portal;
    QTest::addRow("portal without OpenURI, entries") << "without-openuri" << true << Kind::Chooser;
    QTest::addRow("portal started on demand without OpenURI, entries")
        << "activatable-without-openuri" << true << Kind::Chooser;
    QTest::addRow("no portal, entries") << "none" << true << Kind::Chooser;
    QTest::addRow("no portal, no entries") << "none" << false << Kind::None;
    QTest::addRow("no bus, entries") << "no-bus" << true << Kind::Chooser;
    QTest::addRow("no bus, no entries") << "no-bus" << false << Kind::None;
}

void tst_DesktopPortal::resolve()
{
    QFETCH(QString, portal);
    QFETCH(bool, entries);
    QFETCH(platform::ProgramChoiceKind, expected);

    support::XdgFolders folders;
    QVERIFY(folders.isValid());
    if (entries) {
        QVERIFY(support::writeFile(folders.appDir(2) + QLatin1String("/editor.desktop"),
                                   support::desktopEntry("Editor", QFile::encodeName(folders.recorder()) + " %f")));
    }
    // An entry that does not count: its program is missing.
    QVERIFY(support::writeFile(folders.appDir(1) + QLatin1String("/gone.desktop"),
                               support::desktopEntry("Gone", "no-such-program %f")));

    const QString record = folders.root() + QLatin1String("/record");
    // Destroyed in reverse order: the fake stops before its bus, and both before the folders
    // object.
    PrivateBus bus(folders.root() + QLatin1String("/bus"));
    RunningFake fake;
    // One name for each row, because connectToBus() hands back the existing connection when a name
    // is already in use.
    const QString connectionName = QStringLiteral("resolve-") + QTest::currentDataTag();
    if (portal != QLatin1String("no-bus")) {
        // The service file has to be there before the daemon starts. The second argument is true
        // for "activatable" alone, so the other row starts a fake without OpenURI.
        if (portal.startsWith(QLatin1String("activatable")))
            QVERIFY(bus.installFakePortal(record, portal == QLatin1String("activatable")));
        QVERIFY(bus.start());
        if (portal == QLatin1String("running") || portal == QLatin1String("without-openuri"))
            QVERIFY(fake.start(bus.address(), record, portal == QLatin1String("running")));
    }
    const QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), connectionName);
    // Makes sure the row tests what it says: a bus that failed to connect would otherwise pass for
    // a missing portal.
    QCOMPARE(connection.isConnected(), portal != QLatin1String("no-bus"));

    // Generous: starting the fake on demand takes a process start.
    const platform::ProgramChoiceEntry entry =
        platform::resolveProgramChoiceOn(connection, folders.environment(), waitMs);
    // Both cleanups come before the comparisons, since a failing QCOMPARE returns at once and
    // would leave a fake started by the daemon running.
    QDBusConnection::disconnectFromBus(connectionName);
    killFake(record);

    QCOMPARE(entry.kind, expected);
    // A callable proc goes with each kind but None.
    QCOMPARE(entry.proc != nullptr, expected != platform::ProgramChoiceKind::None);
}

// The entry comes from resolveProgramChoice(), which is given no connection, so this also shows
// that the private bus was the one it reached.
void tst_DesktopPortal::sessionEntryIsPortal()
{
    QCOMPARE(sessionEntry_.kind, platform::ProgramChoiceKind::Portal);
    QVERIFY(sessionEntry_.proc);
}

void tst_DesktopPortal::openFileCall_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("fifo");

    QTest::addRow("plain") << QByteArray("plain.xml") << false;
    // Quotes, shell operators and a literal %f, any of which would change the name if it passed
    // through a command line or a desktop entry's placeholders.
    QTest::addRow("shell characters") << QByteArray("a b;$(x)&'\"%f.xml") << false;
    QTest::addRow("invalid UTF-8") << QByteArray("\xff\xfe bad.xml") << false;
    QTest::addRow("leading dash, newline") << QByteArray("-n\nl.xml") << false;
    // Opening a FIFO for reading blocks until a writer comes, unless it is opened without
    // blocking; no writer ever comes here.
    QTest::addRow("FIFO does not stall") << QByteArray("pipe.xml") << true;
}

void tst_DesktopPortal::openFileCall()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, fifo);
    QCOMPARE(sessionEntry_.kind, platform::ProgramChoiceKind::Portal);

    QByteArray path;
    if (fifo) {
        path = QFile::encodeName(dir_.path()) + '/' + name;
        // Made here and not by makeFile(), whose open for writing would block on a FIFO without a
        // reader.
        QVERIFY(::mkfifo(path.constData(), 0644) == 0);
        made_ << path;
    } else {
        path = makeFile(name, "<r>" + name.toHex() + "</r>\n");
        QVERIFY(!path.isEmpty());
    }
    const QByteArrayList before = recordLines(sessionRecord_);

    sessionEntry_.proc(path);
    // The fake writes the record in another process, so the line can appear after proc has
    // returned. The comparison that follows also fails if more than one line was added.
    QTRY_VERIFY_WITH_TIMEOUT(recordLines(sessionRecord_).size() > before.size(), waitMs);
    QCOMPARE(recordLines(sessionRecord_).mid(before.size()), QByteArrayList{expectedLine(path)});
}

void tst_DesktopPortal::unopenableFileSendsNothing()
{
    QCOMPARE(sessionEntry_.kind, platform::ProgramChoiceKind::Portal);
    const QByteArray vanished = makeFile("vanished.xml", "x");
    // The path was valid a moment ago, but opening it now fails, so there is no descriptor to
    // send.
    QVERIFY(::unlink(vanished.constData()) == 0);
    const QByteArray present = makeFile("present.xml", "<present/>");
    const QByteArrayList before = recordLines(sessionRecord_);

    // Calls on one connection arrive in order: once the second is recorded,
    // the first would have been too.
    sessionEntry_.proc(vanished);
    sessionEntry_.proc(present);
    QTRY_VERIFY_WITH_TIMEOUT(recordLines(sessionRecord_).size() > before.size(), waitMs);
    // Exactly one new line, for the file that exists: the call for the vanished one sent nothing.
    QCOMPARE(recordLines(sessionRecord_).mid(before.size()), QByteArrayList{expectedLine(present)});
}

void tst_DesktopPortal::hookTakesPortalChoice()
{
    QCOMPARE(sessionEntry_.kind, platform::ProgramChoiceKind::Portal);
    const QByteArray hooked = makeFile("hooked.xml", "<hooked/>");
    const QByteArray sent = makeFile("sent.xml", "<sent/>");
    const QByteArrayList before = recordLines(sessionRecord_);

    QList<QPair<platform::OpenMode, QByteArray>> calls;
    {
        // The recording hook is in place only within this block; leaving it puts the former one
        // back, so the next call goes to the portal again.
        const platform::ScopedRestore hook(platform::shellOpenHook(),
                                           [&calls](platform::OpenMode mode, const QByteArray& path) {
                                               calls.append({mode, path});
                                           });
        sessionEntry_.proc(hooked);
    }
    sessionEntry_.proc(sent);

    QCOMPARE(calls, (QList<QPair<platform::OpenMode, QByteArray>>{{platform::OpenMode::ProgramChoice, hooked}}));
    QTRY_VERIFY_WITH_TIMEOUT(recordLines(sessionRecord_).size() > before.size(), waitMs);
    // The call for "sent" follows the hooked one on the same connection. With its line the only
    // new one, the hooked call did not reach the portal.
    QCOMPARE(recordLines(sessionRecord_).mid(before.size()), QByteArrayList{expectedLine(sent)});
}

int main(int argc, char** argv)
{
    // Decided first, so the fake neither starts a bus daemon of its own nor needs a display for
    // QApplication.
    if (argc >= 3 && qstrcmp(argv[1], "--fake-portal") == 0)
        return runFakePortal(argc, argv);

    // The session bus must point at our daemon before anything connects to it.
    std::unique_ptr<QTemporaryDir> busDir;
    // Declared after busDir, so the daemon is killed before its folder is removed.
    std::unique_ptr<PrivateBus> bus;
    daemonMissing = PrivateBus::daemonProgram().isEmpty();
    if (!daemonMissing) {
        busDir = std::make_unique<QTemporaryDir>();
        bus = std::make_unique<PrivateBus>(busDir->path());
        // If either fails, sessionBus stays null and initTestCase() reports it.
        if (busDir->isValid() && bus->start()) {
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
            sessionBus = bus.get();
        }
    }
    // Created only now, so that it and whatever it loads see the address set above.
    QApplication app(argc, argv);
    tst_DesktopPortal test;
    const int result = QTest::qExec(&test, argc, argv);
    // The bus object goes away when main() returns, so the pointer is cleared first.
    sessionBus = nullptr;
    return result;
}

#include "tst_DesktopPortal.moc"
