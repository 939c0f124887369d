#pragma once

// A fake desktop portal on a private bus. The test executable is the fake:
// its main() hands "--fake-portal" calls to runFakePortal, which serves
// org.freedesktop.portal.Desktop on the bus in DBUS_STARTER_ADDRESS (set by
// the bus daemon when it starts the service, or by RunningFake) and writes
// one line per OpenFile call to a record file. A remembering fake also does
// what the real portal does with the file. This header must be among the
// test's sources, for moc.

#include "desktop/xdg/DesktopEntries.h"
#include "desktop/xdg/MimeApps.h"
#include "desktop/xdg/ProgramLaunch.h"
#include "support/Environment.h"
#include "support/Files.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include <climits>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace support {

inline constexpr int portalWaitMs = 20000;

// ---- the fake portal ----

class FakeOpenUri : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.OpenURI")

public:
    FakeOpenUri(const QString& record, bool remembers) : record_(record), remembers_(remembers) {}

public slots:
    QDBusObjectPath OpenFile(const QString& parentWindow, const QDBusUnixFileDescriptor& fd, const QVariantMap& options)
    {
        const int handle = fd.fileDescriptor();
        struct stat st {};
        const bool statted = fstat(handle, &st) == 0;
        const int flags = fcntl(handle, F_GETFL);
        QByteArray content(4096, '\0');
        const ssize_t got = pread(handle, content.data(), size_t(content.size()), 0);
        content.resize(got > 0 ? got : 0);

        const auto option = [&options](const QString& key) {
            const QVariant value = options.value(key);
            return QByteArray(value.metaType().name() ? value.metaType().name() : "none") + ':'
                + value.toString().toUtf8();
        };
        const QByteArray line = "parent=" + parentWindow.toUtf8() + "\task=" + option(QStringLiteral("ask"))
            + "\twritable=" + option(QStringLiteral("writable"))
            + "\taccmode=" + ((flags & O_ACCMODE) == O_RDONLY ? "rdonly" : "other")
            + "\tdev=" + QByteArray::number(statted ? qulonglong(st.st_dev) : 0) + "\tino="
            + QByteArray::number(statted ? qulonglong(st.st_ino) : 0) + "\tcontent=" + content.toHex() + '\n';
        QFile out(record_);
        if (out.open(QIODevice::Append))
            out.write(line);
        out.close();
        if (remembers_)
            open(handle, options.value(QStringLiteral("ask")).toBool());
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/fake"));
    }

private:
    // Opens the file as xdg-desktop-portal 1.16 does, remembering per type
    // the program last chosen in its dialog and how many times in a row (its
    // permission store's desktop-used-apps). It shows its dialog, unless it
    // was asked not to ask and only one program handles the type, or the
    // same one was chosen three times in a row: then it opens with that
    // one. In the dialog the user picks the program whose desktop-file ID is
    // in RECORD.pick, or cancels. What it did goes to RECORD.decisions, a
    // line per call: "dialog" or "opened".
    void open(int handle, bool ask) const
    {
        char link[PATH_MAX];
        const ssize_t length =
            ::readlink(("/proc/self/fd/" + QByteArray::number(handle)).constData(), link, sizeof link);
        if (length <= 0)
            return;
        const QByteArray path(link, length);
        const desktop::XdgEnvironment env = desktop::XdgEnvironment::fromProcess();
        const QMimeType type = QMimeDatabase().mimeTypeForFile(QFile::decodeName(path));
        const QList<desktop::DesktopEntry> choices =
            desktop::applicationsForType(type, desktop::loadApplications(env), env).registered;
        const auto find = [&choices](const QByteArray& id) -> const desktop::DesktopEntry* {
            for (const desktop::DesktopEntry& app : choices) {
                if (app.id.toUtf8() == id)
                    return &app;
            }
            return nullptr;
        };

        QFile memory(record_ + QLatin1String(".memory-") + QString::fromLatin1(type.name().toUtf8().toHex()));
        const QByteArrayList latest = memory.open(QIODevice::ReadOnly) ? memory.readAll().split(' ') : QByteArrayList();
        memory.close();
        const QByteArray latestId = latest.size() == 2 ? latest[0] : QByteArray();
        const int times = latest.size() == 2 ? latest[1].toInt() : 0;

        const desktop::DesktopEntry* app = nullptr;
        if (!ask && choices.size() == 1)
            app = &choices.front();
        else if (!ask && times >= 3)
            app = find(latestId);
        QFile decisions(record_ + QLatin1String(".decisions"));
        if (decisions.open(QIODevice::Append))
            decisions.write(app != nullptr ? "opened\n" : "dialog\n");
        decisions.close();
        if (app == nullptr) {
            QFile pick(record_ + QLatin1String(".pick"));
            app = pick.open(QIODevice::ReadOnly) ? find(pick.readAll().trimmed()) : nullptr;
            if (app == nullptr)
                return;
            const QByteArray id = app->id.toUtf8();
            if (!writeFile(memory.fileName(), id + ' ' + QByteArray::number(id == latestId ? times + 1 : 1)))
                return;
        }
        desktop::launchApplication(*app, path, env);
    }

    QString record_;
    bool remembers_;
};

// Stands in for a portal that offers other interfaces but not OpenURI.
class FakeSettings : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public slots:
    uint version() { return 1; }
};

inline const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

inline bool isFakePortalCall(int argc, char** argv)
{
    return argc >= 4 && qstrcmp(argv[1], "--fake-portal") == 0;
}

// argv: --fake-portal RECORD with-openuri|without-openuri|remembering
// [GATE]. With a gate the fake takes its name on the bus only once the file
// GATE exists: a portal slow to start, for as long as the test wants. It
// writes its pid to RECORD.pid once it serves.
inline int runFakePortal(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString record = QString::fromLocal8Bit(argv[2]);
    const bool withOpenUri = qstrcmp(argv[3], "without-openuri") != 0;
    const bool remembers = qstrcmp(argv[3], "remembering") == 0;
    const QString gate = argc >= 5 ? QString::fromLocal8Bit(argv[4]) : QString();
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(qgetenv("DBUS_STARTER_ADDRESS")),
                                                        QStringLiteral("fake-portal"));
    // OpenFile's parameter type must be known by name before the object is exported.
    qRegisterMetaType<QDBusUnixFileDescriptor>();
    FakeOpenUri openUri(record, remembers);
    FakeSettings settings;
    QObject* served = withOpenUri ? static_cast<QObject*>(&openUri) : &settings;

    bool serving = false;
    const auto serve = [&] {
        if (!bus.registerObject(portalPath, served, QDBusConnection::ExportAllSlots)
            || !bus.registerService(portalService))
            return false;
        QFile pid(record + QLatin1String(".pid"));
        if (pid.open(QIODevice::WriteOnly))
            pid.write(QByteArray::number(QCoreApplication::applicationPid()));
        pid.close();
        fputs("ready\n", stdout);
        fflush(stdout);
        serving = true;
        return true;
    };
    if (gate.isEmpty() && !serve())
        return 1;

    // Gone with its bus, and never outliving the test run.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        if (!bus.isConnected())
            QCoreApplication::quit();
        else if (!serving && QFile::exists(gate) && !serve())
            QCoreApplication::exit(1);
    });
    watch.start(10);
    QTimer::singleShot(300000, &app, &QCoreApplication::quit);
    return app.exec();
}

// ---- the test side ----

// Children of the test go with it, even when it aborts.
inline void dieWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// A bus daemon of our own whose only service folder is <dir>/services. It
// listens in dir, or on socket when one is given.
class PrivateBus {
public:
    explicit PrivateBus(const QString& dir, const QString& socket = {}) : dir_(dir), socket_(socket)
    {
        QDir().mkpath(serviceDir());
    }

    static QString daemonProgram() { return QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")); }

    ~PrivateBus()
    {
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.kill();
            daemon_.waitForFinished(portalWaitMs);
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool start()
    {
        const QByteArray listen = socket_.isEmpty() ? "unix:dir=" + dir_.toHtmlEscaped().toUtf8()
                                                    : "unix:path=" + socket_.toHtmlEscaped().toUtf8();
        const QByteArray config = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig>\n"
                                  "  <type>session</type>\n"
                                  "  <listen>"
            + listen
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
        if (!writeFile(configFile, config))
            return false;
        // Its complaints (it cannot raise the fd limit, it starts a service) go to a log.
        daemon_.setStandardErrorFile(dir_ + QLatin1String("/bus.log"));
        daemon_.setChildProcessModifier(dieWithParent);
        daemon_.start(daemonProgram(),
                      {QLatin1String("--config-file=") + configFile, QStringLiteral("--print-address"),
                       QStringLiteral("--nofork")});
        if (!daemon_.waitForStarted(portalWaitMs))
            return false;
        while (!daemon_.canReadLine()) {
            if (!daemon_.waitForReadyRead(portalWaitMs))
                return false;
        }
        address_ = QString::fromUtf8(daemon_.readLine().trimmed());
        return !address_.isEmpty();
    }

    QString address() const { return address_; }
    QString serviceDir() const { return dir_ + QLatin1String("/services"); }

    // Lets the daemon start the fake portal on first use. Before start():
    // a file added later is only seen once the daemon gets round to it.
    bool installFakePortal(const QString& record, bool withOpenUri, const QString& gate = {}) const
    {
        const auto quoted = [](const QString& s) { return "'" + QFile::encodeName(s) + "'"; };
        return writeFile(serviceDir() + QLatin1String("/portal.service"),
                         "[D-BUS Service]\nName=" + portalService.toUtf8()
                             + "\nExec=" + quoted(QCoreApplication::applicationFilePath()) + " --fake-portal "
                             + quoted(record) + (withOpenUri ? " with-openuri" : " without-openuri")
                             + (gate.isEmpty() ? QByteArray() : ' ' + quoted(gate)) + "\n");
    }

private:
    QString dir_;
    QString socket_;
    QString address_;
    QProcess daemon_;
};

// A fake started by the test itself, already on the bus: the test
// executable with a fake's arguments, which says "ready" once it serves.
class RunningFake {
public:
    RunningFake() = default;
    ~RunningFake()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(portalWaitMs);
        }
    }
    RunningFake(const RunningFake&) = delete;
    RunningFake& operator=(const RunningFake&) = delete;

    // The fake portal.
    bool start(const QString& address, const QString& record, bool withOpenUri)
    {
        return start(address,
                     {QStringLiteral("--fake-portal"), record,
                      withOpenUri ? QStringLiteral("with-openuri") : QStringLiteral("without-openuri")});
    }
    // A fake that opens the file as the real portal does, in the process's
    // XDG folders as they are now.
    bool startRemembering(const QString& address, const QString& record)
    {
        return start(address, {QStringLiteral("--fake-portal"), record, QStringLiteral("remembering")});
    }

    bool start(const QString& address, const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_STARTER_ADDRESS"), address);
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setChildProcessModifier(dieWithParent);
        process_.start(QCoreApplication::applicationFilePath(), arguments);
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(portalWaitMs))
                return false;
        }
        return process_.readLine().trimmed() == "ready";
    }

private:
    QProcess process_;
};

// The lines the fake wrote to record, one per OpenFile call.
inline QByteArrayList recordLines(const QString& record)
{
    QFile in(record);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QByteArrayList lines = in.readAll().split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

// Ends the fake that writes to record: one the bus daemon started is no
// child of ours.
inline void endActivatedFake(const QString& record)
{
    QFile pid(record + QLatin1String(".pid"));
    if (pid.open(QIODevice::ReadOnly)) {
        const pid_t id = pid_t(pid.readAll().toLongLong());
        if (id > 0)
            ::kill(id, SIGTERM);
    }
}

// A private bus with a fake portal on it, and the process's session
// pointed at that bus for the fixture's life.
class PortalSession {
public:
    enum class Portal { Running, Activatable, Gated, Remembering };

    // Gated: activatable, and slow to start until openGate(). Remembering:
    // running, and opening files as the real portal does (in the XDG
    // folders the process has when the session is made).
    explicit PortalSession(Portal portal = Portal::Running) : bus_(dir_.path())
    {
        if (!dir_.isValid() || PrivateBus::daemonProgram().isEmpty())
            return;
        const bool running = portal == Portal::Running || portal == Portal::Remembering;
        if (!running && !bus_.installFakePortal(record(), true, portal == Portal::Gated ? gate() : QString()))
            return;
        if (!bus_.start())
            return;
        if (portal == Portal::Running && !fake_.start(bus_.address(), record(), true))
            return;
        if (portal == Portal::Remembering && !fake_.startRemembering(bus_.address(), record()))
            return;
        env_.set("DBUS_SESSION_BUS_ADDRESS", bus_.address().toUtf8());
        ready_ = true;
    }
    ~PortalSession() { endActivatedFake(record()); }
    PortalSession(const PortalSession&) = delete;
    PortalSession& operator=(const PortalSession&) = delete;

    bool isReady() const { return ready_; }
    QString record() const { return dir_.path() + QLatin1String("/record"); }
    QString gate() const { return dir_.path() + QLatin1String("/gate"); }
    bool serving() const { return QFile::exists(record() + QLatin1String(".pid")); }
    bool openGate() const { return writeFile(gate(), "open"); }
    // The program the user picks in the remembering fake's dialog.
    bool pickInDialog(const QByteArray& desktopId) const
    {
        return writeFile(record() + QLatin1String(".pick"), desktopId);
    }
    // What the remembering fake did per call: "dialog" or "opened".
    QByteArrayList decisions() const { return recordLines(record() + QLatin1String(".decisions")); }

    QByteArrayList lines() const { return recordLines(record()); }

private:
    QTemporaryDir dir_;
    PrivateBus bus_;
    RunningFake fake_;
    ScopedEnvironment env_;
    bool ready_ = false;
};

// The process as one inside a Snap, for the scope of env: where the portal
// is the one way to the user's programs.
inline void enterSnap(ScopedEnvironment& env)
{
    env.set("SNAP", "/snap/suchprogramm/1");
}

// How the portal names window as the parent of its dialogs on this platform.
inline QString expectedParent(QWidget* window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    return QStringLiteral("x11:") + QString::number(quintptr(window->winId()), 16);
}

// The line the fake writes for a call for the file at path, read-only.
inline QByteArray expectedLine(const QByteArray& path, bool ask, const QString& parent = {})
{
    struct stat st {};
    if (stat(path.constData(), &st) != 0)
        return "cannot stat " + path;
    // Raw bytes for the name; O_NONBLOCK, as a FIFO without writer would wait.
    QByteArray content;
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        content = QByteArray(buffer, got > 0 ? got : 0);
        ::close(fd);
    }
    return "parent=" + parent.toUtf8() + "\task=bool:" + (ask ? "true" : "false")
        + "\twritable=bool:false\taccmode=rdonly\tdev=" + QByteArray::number(qulonglong(st.st_dev))
        + "\tino=" + QByteArray::number(qulonglong(st.st_ino)) + "\tcontent=" + content.toHex();
}

} // namespace support
