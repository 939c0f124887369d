/*
 * Checks that a started program receives its file name byte for byte, and that a start which
 * cannot work is reported to the caller. Most tests write a desktop entry, load it back and launch
 * it; the last two call startDetachedExact() directly with a ready list of arguments. The programs
 * run detached, so what they write to the record file is the evidence, and it is deleted before
 * each test. Files with raw names are remembered while they are made and unlinked afterwards.
 */
#include "desktop/xdg/DesktopEntries.h"
#include "desktop/xdg/ProgramLaunch.h"
#include "desktop/xdg/SessionBus.h"
#include "support/DesktopFixtures.h"

#include <QtTest>

#include <fcntl.h>
#include <optional>
#include <unistd.h>

using desktop::DesktopEntry;

class tst_ProgramLaunch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void passesNameExactly_data();
    void passesNameExactly();
    void execForms_data();
    void execForms();
    void workingDirectory();
    void terminal();
    void terminalGone();
    void environmentWithoutStandIn_data();
    void environmentWithoutStandIn();
    void failures_data();
    void failures();

private:
    // Returns the full path, or an empty array if the file could not be made. Takes bytes because
    // a file name need not be valid UTF-8.
    QByteArray makeFile(const QByteArray& name);
    // The entry as loaded from its desktop file; env: the fixture's by default.
    DesktopEntry entry(const QByteArray& exec, const QByteArray& extra = {},
                       const std::optional<desktop::XdgEnvironment>& env = {}) const;

    support::XdgFolders folders_;
    QString filesDir_;
    // Paths created by makeFile() since the last cleanup().
    QByteArrayList made_;
};

namespace {
// The upper limit for a slow machine, not a fixed delay: the waiting ends as soon as the record
// exists.
constexpr int launchWaitMs = 20000;
} // namespace

void tst_ProgramLaunch::initTestCase()
{
    QVERIFY(folders_.isValid());
    filesDir_ = folders_.root() + QLatin1String("/files");
    QVERIFY(QDir().mkpath(filesDir_));
}

void tst_ProgramLaunch::init()
{
    QFile::remove(folders_.recordFile());
}

// Runs after each data row, including a failed one, so the next row starts with no files of this
// one.
void tst_ProgramLaunch::cleanup()
{
    // Raw names, which QTemporaryDir could not remove through QString.
    for (const QByteArray& path : std::as_const(made_))
        ::unlink(path.constData());
    made_.clear();
}

QByteArray tst_ProgramLaunch::makeFile(const QByteArray& name)
{
    const QByteArray path = QFile::encodeName(filesDir_) + '/' + name;
    // Through the raw bytes: QFile would decode a name that is not UTF-8.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Nothing was created, so nothing is noted for cleanup().
    if (fd < 0)
        return {};
    const bool written = ::write(fd, "<a/>\n", 5) == 5;
    ::close(fd);
    // Noted even when the write fell short, since the file exists by then and has to be removed.
    made_ << path;
    return written ? path : QByteArray();
}

// Each call overwrites the same rec.desktop, so the fixture holds one entry at a time and the
// front of the list is the one just written. If it was not loaded, the result has an empty id,
// which callers check. Lines in extra need their own line end.
DesktopEntry tst_ProgramLaunch::entry(const QByteArray& exec, const QByteArray& extra,
                                      const std::optional<desktop::XdgEnvironment>& env) const
{
    const QString file = folders_.appDir(0) + QLatin1String("/rec.desktop");
    support::writeFile(file, support::desktopEntry("Rekorder", exec, "Icon=rec-icon\n" + extra));
    const QList<DesktopEntry> apps = desktop::loadApplications(env.value_or(folders_.environment()));
    return apps.isEmpty() ? DesktopEntry() : apps.front();
}

void tst_ProgramLaunch::passesNameExactly_data()
{
    QTest::addColumn<QByteArray>("name");

    QTest::addRow("blank") << QByteArray("with blank.xml");
    QTest::addRow("quotes") << QByteArray("it's \"quoted\".xml");
    QTest::addRow("command substitution") << QByteArray("$(touch pwned) `id`.xml");
    QTest::addRow("semicolon") << QByteArray("a;rm -rf x.xml");
    QTest::addRow("ampersand and pipe") << QByteArray("a & b | c.xml");
    // The codes in the name must stay text: expanding the command line a second time would replace
    // them.
    QTest::addRow("percent") << QByteArray("100% %f %u.xml");
    QTest::addRow("hash") << QByteArray("#not a comment.xml");
    QTest::addRow("leading dash") << QByteArray("-rf.xml");
    QTest::addRow("newline") << QByteArray("line\nbreak.xml");
    QTest::addRow("backslash and glob") << QByteArray("back\\slash *?[x].xml");
    QTest::addRow("umlauts") << QByteArray("Größe äöü.xml");
    // None of these three bytes can stand here in valid UTF-8. A detour through QString would
    // replace them, and the program would get the name of a file that does not exist.
    QTest::addRow("invalid UTF-8") << QByteArray("bad \xff\xfe\x80 bytes.xml");
    // The first byte announces a two-byte character, but the bracket after it cannot be the second
    // half.
    QTest::addRow("invalid UTF-8 and shell characters") << QByteArray("\xc3(;$HOME&\n.xml");
}

void tst_ProgramLaunch::passesNameExactly()
{
    QFETCH(QByteArray, name);

    const QByteArray path = makeFile(name);
    QVERIFY(!path.isEmpty());
    const DesktopEntry app = entry(QFile::encodeName(folders_.recorder()) + " %f");
    QVERIFY(!app.id.isEmpty());

    // True means only that the program was started; its arguments become known with the record.
    QVERIFY(desktop::launchApplication(app, path, folders_.environment()));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folders_.recordFile()), launchWaitMs);
    // One argument exactly: split at the blank, "with blank.xml" would arrive as two.
    QCOMPARE(support::recordedArgs(folders_.recordFile()), QByteArrayList{path});
}

void tst_ProgramLaunch::execForms_data()
{
    QTest::addColumn<QByteArray>("execArgs");
    QTest::addColumn<QByteArrayList>("expected"); // @P the path, @U its URL, @K the desktop file

    // The row names are format strings, so a percent sign has to be doubled to appear once.
    QTest::addRow("%%f") << QByteArray("%f") << QByteArrayList{"@P"};
    QTest::addRow("%%F") << QByteArray("%F") << QByteArrayList{"@P"};
    QTest::addRow("%%u") << QByteArray("%u") << QByteArrayList{"@U"};
    QTest::addRow("%%U") << QByteArray("%U") << QByteArrayList{"@U"};
    // With no code to say where the file goes, the path is added as the last argument.
    QTest::addRow("no field code") << QByteArray("--new") << QByteArrayList{"--new", "@P"};
    // %i becomes two arguments, the option and the icon name from the entry. %c gives the entry's
    // name and %k the path of its desktop file.
    QTest::addRow("%%i %%c %%k") << QByteArray("%i --name %c --from %k %f")
                                 << QByteArrayList{"--icon", "rec-icon", "--name", "Rekorder", "--from", "@K", "@P"};
    // Two layers of escapes are undone in turn: the desktop file turns the double backslash into a
    // single one, then the quoting rule turns the backslash and dollar sign into a plain dollar
    // sign.
    QTest::addRow("quoted argument") << QByteArray(R"("a b" "\\$x" %f)") << QByteArrayList{"a b", "$x", "@P"};
    // Inside quotes the code is not expanded and does not count as a place for the file, so the
    // path is still added at the end.
    QTest::addRow("field code in quotes") << QByteArray(R"("%f")") << QByteArrayList{"%f", "@P"};
}

void tst_ProgramLaunch::execForms()
{
    QFETCH(QByteArray, execArgs);
    QFETCH(QByteArrayList, expected);

    // A name that is no valid UTF-8 and full of shell characters.
    const QByteArray path = makeFile("-x y;$(z)%\xff.xml");
    QVERIFY(!path.isEmpty());
    const DesktopEntry app = entry(QFile::encodeName(folders_.recorder()) + ' ' + execArgs);
    QVERIFY(!app.id.isEmpty());

    // Filled in only now because @K needs the loaded entry. In the URL the percent sign of the
    // name turns into %25 and the raw byte into %FF.
    for (QByteArray& arg : expected) {
        if (arg == "@P")
            arg = path;
        else if (arg == "@U")
            arg = "file://" + path.toPercentEncoding("/");
        else if (arg == "@K")
            arg = QFile::encodeName(app.filePath);
    }
    QVERIFY(desktop::launchApplication(app, path, folders_.environment()));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folders_.recordFile()), launchWaitMs);
    QCOMPARE(support::recordedArgs(folders_.recordFile()), expected);
}

void tst_ProgramLaunch::workingDirectory()
{
    const QString dir = folders_.root() + QLatin1String("/work dir");
    QVERIFY(QDir().mkpath(dir));
    const QByteArray path = makeFile("w.xml");
    // A blank is written as \s in a desktop file, so "/work dir" goes in as "/work\sdir" and must
    // be loaded with the blank again.
    const DesktopEntry app = entry(QFile::encodeName(folders_.recorder()) + " %f",
                                   "Path=" + QFile::encodeName(dir).replace(' ', "\\s") + '\n');
    QCOMPARE(app.workingDir, dir);

    QVERIFY(desktop::launchApplication(app, path, folders_.environment()));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folders_.recordFile()), launchWaitMs);
    // The recorder leaves its working directory in a second file beside the record. It is opened
    // once the record exists, so it has to be written before that.
    QFile pwd(folders_.recordFile() + QLatin1String(".pwd"));
    QVERIFY(pwd.open(QIODevice::ReadOnly));
    QCOMPARE(pwd.readAll().trimmed(), QFile::encodeName(dir));
}

void tst_ProgramLaunch::terminal()
{
    // A stand-in terminal: the recorder under the name Debian gives terminals.
    const QString terminalDir = folders_.root() + QLatin1String("/terminal-bin");
    QVERIFY(QDir().mkpath(terminalDir));
    const QString terminal = terminalDir + QLatin1String("/x-terminal-emulator");
    // Creating a link fails if the name is taken, so one from before has to go first.
    QFile::remove(terminal);
    QVERIFY(QFile::link(folders_.recorder(), terminal));
    desktop::XdgEnvironment env = folders_.environment();
    // In front of the other folders, so that this one is found before a terminal installed on the
    // machine.
    env.searchPath.prepend(terminalDir);

    const QByteArray path = makeFile("t \xff.xml");
    // Loaded with the same environment it is launched with. The bare name "recorder" is looked up
    // there, and the terminal receives the full path.
    const DesktopEntry app = entry("recorder --edit %f", "Terminal=true\n", env);
    QVERIFY(app.terminal);
    QVERIFY(desktop::launchApplication(app, path, env));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folders_.recordFile()), launchWaitMs);
    // Program and arguments follow -e as separate arguments, not as one command string, so the raw
    // byte and the blank need no quoting.
    QCOMPARE(support::recordedArgs(folders_.recordFile()),
             (QByteArrayList{"-e", QFile::encodeName(folders_.recorder()), "--edit", path}));
}

// A program that asks for a terminal is not started unseen when the
// terminal has gone since the listing.
void tst_ProgramLaunch::terminalGone()
{
    const QString terminalDir = folders_.root() + QLatin1String("/gone-terminal-bin");
    QVERIFY(QDir().mkpath(terminalDir));
    const QString terminal = terminalDir + QLatin1String("/x-terminal-emulator");
    QVERIFY(QFile::link(folders_.recorder(), terminal));
    desktop::XdgEnvironment env = folders_.environment();
    // Only these two folders are searched, so no installed terminal can take the place of the one
    // removed below.
    env.searchPath = QStringList{terminalDir, folders_.binDir()};
    const DesktopEntry app = entry("recorder %f", "Terminal=true\n", env);
    QVERIFY(app.terminal);
    // Removed after loading, as the entry must have been listed while the terminal was still
    // there.
    QVERIFY(QFile::remove(terminal));

    QVERIFY(!desktop::launchApplication(app, makeFile("t.xml"), env));
    QVERIFY(!QFile::exists(folders_.recordFile()));
}

void tst_ProgramLaunch::environmentWithoutStandIn_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("address"); // empty: no bus
    QTest::addColumn<QByteArray>("expected");

    // A plain name goes through QProcess, a raw one through the own fork.
    QTest::addRow("no bus, plain name") << QByteArray("e.xml") << QByteArray() << QByteArray("<unset>");
    QTest::addRow("no bus, raw name") << QByteArray("e\xff.xml") << QByteArray() << QByteArray("<unset>");
    QTest::addRow("bus, plain name") << QByteArray("e.xml") << QByteArray("unix:path=/run/b")
                                     << QByteArray("unix:path=/run/b");
    QTest::addRow("bus, raw name") << QByteArray("e\xff.xml") << QByteArray("unix:path=/run/b")
                                   << QByteArray("unix:path=/run/b");
}

// The stand-in keeps our process from autolaunching a bus; a program we
// start gets the environment as we were given it.
void tst_ProgramLaunch::environmentWithoutStandIn()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, expected);

    const QString program = folders_.binDir() + QLatin1String("/env-recorder");
    const QByteArray out = QFile::encodeName(folders_.recordFile());
    // The script prints <unset> only if the variable is missing; one that is set but empty would
    // give an empty line. It writes under another name and then renames, so the waiting test never
    // reads half a record.
    QVERIFY(
        support::writeFile(program,
                           "#!/bin/sh\nprintf '%s\\n%s\\n' \"${DBUS_SESSION_BUS_ADDRESS-<unset>}\" \"$SUCH_KEPT\" > '"
                               + out + ".new'\nmv '" + out + ".new' '" + out + "'\n",
                           0755));
    support::ScopedEnvironment env;
    // An unrelated variable, to show that the rest of the environment is passed on too.
    env.set("SUCH_KEPT", "kept");
    // A folder with nothing but test files, so that no real session bus of the machine is found
    // through it.
    env.set("XDG_RUNTIME_DIR", QFile::encodeName(filesDir_));
    if (address.isEmpty())
        env.unset("DBUS_SESSION_BUS_ADDRESS");
    else
        env.set("DBUS_SESSION_BUS_ADDRESS", address);
    // Called after the variables are set, because it acts on the environment as it is at that
    // moment.
    desktop::preventBusAutolaunch();
    // Only a missing address is replaced; one that was given is left alone.
    QCOMPARE(desktop::busAddressIsStandIn(), address.isEmpty());

    QVERIFY(desktop::startDetachedExact({QFile::encodeName(program), makeFile(name)}, QString()));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folders_.recordFile()), launchWaitMs);
    QFile record(folders_.recordFile());
    QVERIFY(record.open(QIODevice::ReadOnly));
    // Two lines in the order of the script, for example "unix:path=/run/b" and then "kept".
    QCOMPARE(record.readAll(), expected + "\nkept\n");
}

void tst_ProgramLaunch::failures_data()
{
    QTest::addColumn<QByteArray>("program"); // relative to the fixture root
    QTest::addColumn<QByteArray>("argument");

    // Programs that cannot be started come with a plain and a raw argument, since these take
    // different ways to the start and both must report the failure.
    QTest::addRow("missing program, plain argument") << QByteArray("/no-such-program") << QByteArray("a.xml");
    QTest::addRow("missing program, raw argument") << QByteArray("/no-such-program") << QByteArray("\xff.xml");
    QTest::addRow("not executable, plain argument") << QByteArray("/plain.txt") << QByteArray("a.xml");
    QTest::addRow("not executable, raw argument") << QByteArray("/plain.txt") << QByteArray("\xff.xml");
    // A folder usually has its execute bits set, so a test of the permissions alone would let it
    // through; only the attempt to run it fails.
    QTest::addRow("a folder, raw argument") << QByteArray("/files") << QByteArray("\xff.xml");
}

void tst_ProgramLaunch::failures()
{
    QFETCH(QByteArray, program);
    QFETCH(QByteArray, argument);

    QVERIFY(support::writeFile(folders_.root() + QLatin1String("/plain.txt"), "text\n"));
    const QByteArray programPath = QFile::encodeName(folders_.root()) + program;
    // The answer has to come from the attempt itself, before the call returns. The argument names
    // no existing file, which does not matter because no program gets to read it.
    QVERIFY(!desktop::startDetachedExact({programPath, argument}, QString()));
}

// Runs without a GUI application, so these tests need no display.
QTEST_GUILESS_MAIN(tst_ProgramLaunch)
#include "tst_ProgramLaunch.moc"
