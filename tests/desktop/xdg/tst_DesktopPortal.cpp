// The portal side of opening a file, against a fake desktop portal on
// private buses: where the program-choice entry comes from and what it does
// at call time, what OpenFile carries in both open modes (the default
// program only inside a sandbox), and the I/O error for a file that cannot
// be opened.

#include "desktop/ShellOpen.h"
#include "desktop/xdg/ProgramChooser.h"
#include "platform/InOutError.h"
#include "support/DesktopFixtures.h"
#include "support/PortalFixtures.h"

#include <QApplication>
#include <QMessageBox>
#include <QtTest>

#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using support::PrivateBus;
using support::recordLines;
using support::RunningFake;

namespace {

// The private bus the process's session bus points at, started in main()
// before anything could reach for the session bus.
PrivateBus* sessionBus = nullptr;
// Kept apart from a null sessionBus, so that initTestCase() can skip when the daemon is not
// installed but fail when it is installed and did not start.
bool daemonMissing = false;

// Runs call and answers the modal dialog it shows: our chooser is
// cancelled, a message box accepted. What was shown: "chooser", "message",
// or nothing.
QString answeringDialogs(const std::function<void()>& call)
{
    QString shown;
    // The timer has to tick inside the dialog's event loop, because call() doesn't return before
    // the dialog is closed. Unlike a single shot it keeps running, so a second dialog would be
    // closed as well and shown would name the last one.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* chooser = qobject_cast<desktop::ProgramChooser*>(modal)) {
            shown = QStringLiteral("chooser");
            // Cancelled, so that no program is started: the tests here only ask which dialog came
            // up.
            chooser->reject();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            shown = QStringLiteral("message");
            box->accept();
        }
    });
    poll.start(10);
    call();
    return shown;
}

} // namespace

// The tests use two sets of buses. resolve() builds a bus, a portal and folders of its own for
// each row; the others share the session bus from main() with one fake portal, whose record grows
// from test to test. Those tests therefore note the record's lines before they act and compare
// only what comes after them.
class tst_DesktopPortal : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void resolve_data();
    void resolve();
    void openFileCall_data();
    void openFileCall();
    void unopenableFileIsAnError_data();
    void unopenableFileIsAnError();
    void typeWithoutProgramGetsPortalChoice();
    void hookTakesPortalChoice();

private:
    QByteArray makeFile(const QByteArray& name, const QByteArray& content);

    QTemporaryDir dir_;
    // Runs from initTestCase() until the test object is destroyed, which main() arranges to happen
    // while the bus still exists.
    RunningFake sessionFake_;
    QString sessionRecord_;
    QByteArrayList made_;
};

void tst_DesktopPortal::initTestCase()
{
    // A skip in initTestCase() skips all test functions, so none of them has to ask for the bus
    // itself.
    if (daemonMissing)
        QSKIP("dbus-daemon is not installed (Debian package dbus-daemon): no private bus for the portal tests");
    QVERIFY2(sessionBus != nullptr, "the private session bus did not start");
    QVERIFY(dir_.isValid());
    sessionRecord_ = dir_.path() + QLatin1String("/session-record");
    // The last argument makes the fake offer OpenURI; resolve() passes false for its portals
    // without it.
    QVERIFY(sessionFake_.start(sessionBus->address(), sessionRecord_, true));
}

void tst_DesktopPortal::cleanup()
{
    // Raw names, which QTemporaryDir could not remove through QString.
    for (const QByteArray& path : std::as_const(made_))
        ::unlink(path.constData());
    made_.clear();
}

QByteArray tst_DesktopPortal::makeFile(const QByteArray& name, const QByteArray& content)
{
    const QByteArray path = QFile::encodeName(dir_.path()) + '/' + name;
    // Noted before the write, so that a file written only in part is removed too.
    made_ << path;
    return support::writeFile(path, content) ? path : QByteArray();
}

void tst_DesktopPortal::resolve_data()
{
    // The text columns choose the setup in resolve(). The kind is what resolveProgramChoice()
    // reports, the outcome what its proc does when called; the two can differ.
    QTest::addColumn<QString>("bus");    // address, runtime-socket, unreachable, none
    QTest::addColumn<QString>("portal"); // running, activatable, without-openuri, activatable-without-openuri, none
    QTest::addColumn<bool>("entries");
    QTest::addColumn<desktop::ProgramChoiceKind>("kind");
    QTest::addColumn<QString>("outcome"); // what the entry does: portal, chooser, message; none: no entry

    using Kind = desktop::ProgramChoiceKind;
    QTest::addRow("portal running") << "address"
                                    << "running" << true << Kind::Portal << "portal";
    QTest::addRow("portal started on demand") << "address"
                                              << "activatable" << true << Kind::Portal << "portal";
    QTest::addRow("portal on the runtime folder's socket") << "runtime-socket"
                                                           << "running" << true << Kind::Portal << "portal";
    QTest::addRow("portal running, no entries") << "address"
                                                << "running" << false << Kind::Portal << "portal";
    // The kind depends on the bus, not on the portal: on a bus that can be reached it is Portal
    // even in the rows with no portal at all. Whether a portal can do the job shows only at the
    // call, which then falls back to the chooser, or to the message if there is no usable entry.
    QTest::addRow("portal without OpenURI, entries") << "address"
                                                     << "without-openuri" << true << Kind::Portal << "chooser";
    QTest::addRow("portal started on demand without OpenURI, entries")
        << "address"
        << "activatable-without-openuri" << true << Kind::Portal << "chooser";
    QTest::addRow("portal without OpenURI, no entries") << "address"
                                                        << "without-openuri" << false << Kind::Portal << "message";
    QTest::addRow("no portal, entries") << "address"
                                        << "none" << true << Kind::Portal << "chooser";
    QTest::addRow("no portal, no entries") << "address"
                                           << "none" << false << Kind::Portal << "message";
    // An address that leads nowhere counts like no bus: the chooser is settled at once, not as a
    // fallback at the call.
    QTest::addRow("unreachable bus, entries") << "unreachable"
                                              << "none" << true << Kind::Chooser << "chooser";
    QTest::addRow("no bus, entries") << "none"
                                     << "none" << true << Kind::Chooser << "chooser";
    // With neither a bus nor a usable entry there is nothing to offer, and proc is null.
    QTest::addRow("no bus, no entries") << "none"
                                        << "none" << false << Kind::None << "none";
}

void tst_DesktopPortal::resolve()
{
    QFETCH(QString, bus);
    QFETCH(QString, portal);
    QFETCH(bool, entries);
    QFETCH(desktop::ProgramChoiceKind, kind);
    QFETCH(QString, outcome);

    support::XdgFolders folders;
    QVERIFY(folders.isValid());
    if (entries) {
        QVERIFY(support::writeFile(folders.appDir(2) + QLatin1String("/editor.desktop"),
                                   support::desktopEntry("Editor", QFile::encodeName(folders.recorder()) + " %f",
                                                         "MimeType=application/xml;\n")));
    }
    // An entry that does not count: its program is missing.
    QVERIFY(support::writeFile(folders.appDir(1) + QLatin1String("/gone.desktop"),
                               support::desktopEntry("Gone", "no-such-program %f")));
    const QByteArray path = makeFile("resolve.xml", "<resolve/>");
    support::ScopedEnvironment env;
    // Comes before the bus is set up, so that the address set further down is not overwritten.
    folders.applyToProcess(env);

    // A record for each row, so the test can expect exactly one line in it.
    const QString record = folders.root() + QLatin1String("/record");
    const bool onSocket = bus == QLatin1String("runtime-socket");
    // The second argument is the socket to listen on. It is given only for the runtime folder;
    // otherwise the string is null.
    PrivateBus daemon(folders.root() + QLatin1String("/bus"),
                      onSocket ? folders.runtimeDir() + QLatin1String("/bus") : QString());
    RunningFake fake;
    if (bus == QLatin1String("address") || onSocket) {
        // An activatable portal is installed before the daemon starts. Nothing runs yet in these
        // rows; the first call on the bus has to bring the portal up.
        if (portal.startsWith(QLatin1String("activatable")))
            QVERIFY(daemon.installFakePortal(record, portal == QLatin1String("activatable")));
        QVERIFY(daemon.start());
        // A portal that is already running needs the address of a started daemon, so it comes
        // after start().
        if (portal == QLatin1String("running") || portal == QLatin1String("without-openuri"))
            QVERIFY(fake.start(daemon.address(), record, portal == QLatin1String("running")));
        // In the socket row the variable is left alone, so the bus can only be found through the
        // socket in the runtime folder.
        if (!onSocket)
            env.set("DBUS_SESSION_BUS_ADDRESS", daemon.address().toUtf8());
    } else if (bus == QLatin1String("unreachable")) {
        // The address is well formed, but no daemon listens there.
        env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(folders.root()) + "/no-bus-here");
    }

    const desktop::ProgramChoiceEntry entry = desktop::resolveProgramChoice();
    QCOMPARE(entry.kind, kind);
    // The proc is null only where there is no choice to offer; callers can test it instead of the
    // kind.
    QCOMPARE(entry.proc != nullptr, outcome != QLatin1String("none"));
    if (entry.proc) {
        const QString shown = answeringDialogs([&] { entry.proc(path); });
        if (outcome == QLatin1String("portal")) {
            // The portal shows its dialog in its own process, so none of ours may appear.
            QCOMPARE(shown, QString());
            // The fake writes its record from another process, so the line can arrive after the
            // call has returned.
            QTRY_COMPARE_WITH_TIMEOUT(recordLines(record).size(), 1, support::portalWaitMs);
            QCOMPARE(recordLines(record), QByteArrayList{support::expectedLine(path, true)});
        } else {
            QCOMPARE(shown, outcome);
        }
    }
    // A fake brought up by activation was started by the bus and not through RunningFake, so it is
    // ended here by way of its record.
    support::endActivatedFake(record);
}

void tst_DesktopPortal::openFileCall_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("fifo");
    QTest::addColumn<bool>("choice"); // the program choice, else the default program

    // Each name runs in both modes, which makes twelve rows from the six below.
    for (const bool choice : {false, true}) {
        const char* mode = choice ? "program choice" : "default program in a sandbox";
        QTest::addRow("%s, plain", mode) << QByteArray("plain.xml") << false << choice;
        // Characters that a shell or the Exec line of a desktop entry would interpret. None of
        // them may change which file is opened.
        QTest::addRow("%s, shell characters", mode) << QByteArray("a b;$(x)&'\"%f.xml") << false << choice;
        // The backslashes are real characters of the name, and %41 would become "A" if something
        // decoded it as a URL.
        QTest::addRow("%s, backslash escapes", mode) << QByteArray("x\\tz\\n\\c%41.xml") << false << choice;
        QTest::addRow("%s, invalid UTF-8", mode) << QByteArray("\xff\xfe bad.xml") << false << choice;
        QTest::addRow("%s, leading dash, newline", mode) << QByteArray("-n\nl.xml") << false << choice;
        // Opening a FIFO for reading normally blocks until a writer comes, and here none does. The
        // row would hang if the file were opened that way.
        QTest::addRow("%s, FIFO does not stall", mode) << QByteArray("pipe.xml") << true << choice;
    }
}

// The portal gets the file's descriptor, read-only, and opens it with the
// default program without asking (only inside a sandbox), or asks which
// program.
void tst_DesktopPortal::openFileCall()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, fifo);
    QFETCH(bool, choice);

    support::ScopedEnvironment env;
    // Inside a snap the default program is reached through the portal too. Without this the
    // default rows would look for an application and start it directly.
    if (!choice)
        support::enterSnap(env);

    QByteArray path;
    if (fifo) {
        path = QFile::encodeName(dir_.path()) + '/' + name;
        QVERIFY(::mkfifo(path.constData(), 0644) == 0);
        // Noted by hand because the FIFO is not made by makeFile(), which would write a regular
        // file.
        made_ << path;
    } else {
        // The name in hex gives each name its own content: plain.xml becomes
        // <r>706c61696e2e786d6c</r>. In hex, no character of the name can disturb the XML.
        path = makeFile(name, "<r>" + name.toHex() + "</r>\n");
        QVERIFY(!path.isEmpty());
    }
    const desktop::ProgramChoiceEntry entry = desktop::resolveProgramChoice();
    QCOMPARE(entry.kind, desktop::ProgramChoiceKind::Portal);
    // The record already holds the lines of earlier rows. With three lines before, mid(3) below
    // gives just what this row added.
    const QByteArrayList before = recordLines(sessionRecord_);

    if (choice)
        entry.proc(path);
    else
        desktop::openWithDefaultProgram(path);
    QTRY_VERIFY_WITH_TIMEOUT(recordLines(sessionRecord_).size() > before.size(), support::portalWaitMs);
    // Compared as a list, so a file that was sent twice fails as well.
    QCOMPARE(recordLines(sessionRecord_).mid(before.size()), QByteArrayList{support::expectedLine(path, choice)});
}

void tst_DesktopPortal::unopenableFileIsAnError_data()
{
    QTest::addColumn<bool>("choice");
    QTest::addRow("default program in a sandbox") << false;
    QTest::addRow("program choice") << true;
}

// A listed file that has gone: the error the handler adapter shows, and
// nothing reaches the portal.
void tst_DesktopPortal::unopenableFileIsAnError()
{
    QFETCH(bool, choice);

    support::ScopedEnvironment env;
    if (!choice)
        support::enterSnap(env);

    const QByteArray vanished = makeFile("vanished.xml", "x");
    // The path was valid a moment ago; only the file is gone.
    QVERIFY(::unlink(vanished.constData()) == 0);
    // The control for the check below: that nothing arrived for the vanished file could otherwise
    // only be shown by waiting.
    const QByteArray present = makeFile("present.xml", "<present/>");
    const desktop::ProgramChoiceEntry entry = desktop::resolveProgramChoice();
    QCOMPARE(entry.kind, desktop::ProgramChoiceKind::Portal);
    const QByteArrayList before = recordLines(sessionRecord_);
    const auto open = [&](const QByteArray& path) {
        if (choice)
            entry.proc(path);
        else
            desktop::openWithDefaultProgram(path);
    };

    // Stays empty if nothing is thrown, and the comparison then fails.
    QString error;
    try {
        open(vanished);
    } catch (const platform::EInOutError& e) {
        error = QString::fromStdString(e.message());
    }
    QCOMPARE(error, QStringLiteral("Datei nicht gefunden"));
    // Calls on one connection arrive in order: once the second is recorded,
    // the first would have been too.
    open(present);
    QTRY_VERIFY_WITH_TIMEOUT(recordLines(sessionRecord_).size() > before.size(), support::portalWaitMs);
    // Exactly one new line, for the present file; a line for the vanished one would stand before
    // it.
    QCOMPARE(recordLines(sessionRecord_).mid(before.size()), QByteArrayList{support::expectedLine(present, choice)});
}

// Outside a sandbox a type without a default program gets the program
// choice as the second button gives it: the portal's dialog.
void tst_DesktopPortal::typeWithoutProgramGetsPortalChoice()
{
    const support::XdgFolders folders; // no application at all
    QVERIFY(folders.isValid());
    support::ScopedEnvironment env;
    folders.applyToProcess(env);
    // Set after applyToProcess(), which puts the process into a session without this bus. Without
    // the address there would be no portal to ask.
    env.set("DBUS_SESSION_BUS_ADDRESS", sessionBus->address().toUtf8());
    const QByteArray path = makeFile("ohne.xml", "<ohne/>");
    QCOMPARE(desktop::resolveProgramChoice().kind, desktop::ProgramChoiceKind::Portal);
    const QByteArrayList before = recordLines(sessionRecord_);

    // An empty result means that neither our chooser nor the message stood in for the portal's
    // dialog.
    QCOMPARE(answeringDialogs([&] { desktop::openWithDefaultProgram(path); }), QString());
    QTRY_VERIFY_WITH_TIMEOUT(recordLines(sessionRecord_).size() > before.size(), support::portalWaitMs);
    // The expected line is that of the program choice (true), although the default program was
    // asked for.
    QCOMPARE(recordLines(sessionRecord_).mid(before.size()), QByteArrayList{support::expectedLine(path, true)});
}

void tst_DesktopPortal::hookTakesPortalChoice()
{
    // Two files, so that the record can tell the call the hook took from the one that went
    // through.
    const QByteArray hooked = makeFile("hooked.xml", "<hooked/>");
    const QByteArray sent = makeFile("sent.xml", "<sent/>");
    const desktop::ProgramChoiceEntry entry = desktop::resolveProgramChoice();
    QCOMPARE(entry.kind, desktop::ProgramChoiceKind::Portal);
    const QByteArrayList before = recordLines(sessionRecord_);

    QList<QPair<desktop::OpenMode, QByteArray>> calls;
    {
        // Removed at the end of the block, so that the call for the second file reaches the
        // portal.
        const platform::ScopedRestore hook(desktop::shellOpenHook(),
                                           [&calls](desktop::OpenMode mode, const QByteArray& path) {
                                               calls.append({mode, path});
                                           });
        entry.proc(hooked);
    }
    entry.proc(sent);

    QCOMPARE(calls, (QList<QPair<desktop::OpenMode, QByteArray>>{{desktop::OpenMode::ProgramChoice, hooked}}));
    QTRY_VERIFY_WITH_TIMEOUT(recordLines(sessionRecord_).size() > before.size(), support::portalWaitMs);
    // The call that went through came last. Had the hooked file been sent as well, its line would
    // be there in addition.
    QCOMPARE(recordLines(sessionRecord_).mid(before.size()), QByteArrayList{support::expectedLine(sent, true)});
}

int main(int argc, char** argv)
{
    // The same executable also serves as the fake portal, in a process of its own. This has to be
    // settled first, before a bus or an application object is created.
    if (support::isFakePortalCall(argc, argv))
        return support::runFakePortal(argc, argv);

    // The session bus must point at our daemon before anything connects to it.
    std::unique_ptr<QTemporaryDir> busDir;
    // Declared after its folder and before the application and the test object. Destruction runs
    // backwards: the test with its fake portal goes first, then the application, then the bus, and
    // the folder last.
    std::unique_ptr<PrivateBus> bus;
    daemonMissing = PrivateBus::daemonProgram().isEmpty();
    if (!daemonMissing) {
        busDir = std::make_unique<QTemporaryDir>();
        bus = std::make_unique<PrivateBus>(busDir->path());
        // If the bus doesn't start, sessionBus stays null and initTestCase() reports it as a
        // failure.
        if (busDir->isValid() && bus->start()) {
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
            sessionBus = bus.get();
        }
    }
    QApplication app(argc, argv);
    tst_DesktopPortal test;
    const int result = QTest::qExec(&test, argc, argv);
    // The bus is destroyed on return, and the global pointer must not outlive it.
    sessionBus = nullptr;
    return result;
}

#include "tst_DesktopPortal.moc"
