/*
 * Checks how desktop entries are parsed, gathered from the application folders and filtered, and
 * how the XDG environment is read from the process. Most tests write small desktop files and stub
 * programs into an XdgFolders fixture and pass its environment() to the code under test. The
 * environment tests instead set process variables and call XdgEnvironment::fromProcess(). Those
 * variables stay set between tests, so each of these tests sets or unsets every variable its
 * checks depend on. Tests that need particular folder contents create their own fixture, because
 * the member one is shared and holds a terminal.
 */
#include "desktop/xdg/DesktopEntries.h"
#include "support/DesktopFixtures.h"

#include <QDir>
#include <QtTest>

using desktop::DesktopEntry;
using desktop::XdgEnvironment;

class tst_DesktopEntries : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void readDesktopEntry_data();
    void readDesktopEntry();

    void terminalEntries_data();
    void terminalEntries();

    void loadApplications();
    void anyApplication_data();
    void anyApplication();

    void environmentFromProcess();
    void environmentDefaults();
    void messagesLocale_data();
    void messagesLocale();

private:
    // Shared by all rows of readDesktopEntry(), which only read from it.
    support::XdgFolders folders_;
};

void tst_DesktopEntries::initTestCase()
{
    QVERIFY(folders_.isValid());
    // The entries name this stub as their program. It is never run; it only has to be found and be
    // executable.
    QVERIFY(support::writeFile(folders_.binDir() + QLatin1String("/prog"), "#!/bin/sh\n", 0755));
    // Without a terminal in the bin folder the row "Terminal marked" would be unusable, as
    // terminalEntries() shows.
    QVERIFY(support::writeFile(folders_.binDir() + QLatin1String("/x-terminal-emulator"), "#!/bin/sh\n", 0755));
}

void tst_DesktopEntries::readDesktopEntry_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("noDisplay");
    QTest::addColumn<bool>("terminal");

    using support::desktopEntry;
    // The same stub by its absolute path, for the rows that don't rely on the search path.
    const QByteArray prog = QFile::encodeName(folders_.binDir()) + "/prog";

    QTest::addRow("plain application") << desktopEntry("Editor", "prog %f") << true << "Editor" << false << false;
    // The plain name and a French one stand beside the German one, so neither the fallback nor
    // simply the last Name line gives the expected result.
    QTest::addRow("German name preferred")
        << desktopEntry("Editor", "prog %f", "Name[de]=Bearbeiter\nName[fr]=Éditeur\n") << true << "Bearbeiter" << false
        << false;
    // In the raw string the backslash and the s reach the parser as two characters, and the parser
    // has to turn them into a space.
    QTest::addRow("name escapes") << desktopEntry(R"(Text\sEditor)", "prog") << true << "Text Editor" << false << false;
    // NoDisplay doesn't make an entry unusable, unlike Hidden further down; it is only passed on
    // as a flag.
    QTest::addRow("NoDisplay kept, marked")
        << desktopEntry("Helper", "prog %f", "NoDisplay=true\n") << true << "Helper" << true << false;
    QTest::addRow("Terminal marked") << desktopEntry("Vi", "prog %f", "Terminal=true\n") << true << "Vi" << false
                                     << true;
    QTest::addRow("absolute program") << desktopEntry("Abs", prog + " %f") << true << "Abs" << false << false;
    QTest::addRow("quoted program") << desktopEntry("Q", "\"" + prog + "\" %f") << true << "Q" << false << false;
    QTest::addRow("TryExec found") << desktopEntry("T", "prog", "TryExec=prog\n") << true << "T" << false << false;
    // The fixture's desktop is GNOME. One match in the list is enough, and its position doesn't
    // matter.
    QTest::addRow("OnlyShowIn this desktop")
        << desktopEntry("O", "prog", "OnlyShowIn=KDE;GNOME;\n") << true << "O" << false << false;
    QTest::addRow("NotShowIn another desktop")
        << desktopEntry("N", "prog", "NotShowIn=KDE;\n") << true << "N" << false << false;
    // The action has its own Name and Exec. If its group were read into the entry, the name would
    // become "Neu" and the program would not be found.
    QTest::addRow("action groups ignored")
        << desktopEntry("A", "prog", "Actions=new;\n[Desktop Action new]\nName=Neu\nExec=missing-program\n") << true
        << "A" << false << false;

    // From here on the entries are unusable. Name and flags are mere fillers in these rows, as the
    // test returns before comparing them.
    QTest::addRow("Hidden") << desktopEntry("H", "prog", "Hidden=true\n") << false << "" << false << false;
    QTest::addRow("Type Link") << QByteArray("[Desktop Entry]\nType=Link\nName=L\nURL=file:///x\n") << false << ""
                               << false << false;
    QTest::addRow("no Type") << QByteArray("[Desktop Entry]\nName=X\nExec=prog\n") << false << "" << false << false;
    QTest::addRow("no Name") << QByteArray("[Desktop Entry]\nType=Application\nExec=prog\n") << false << "" << false
                             << false;
    QTest::addRow("no Exec") << QByteArray("[Desktop Entry]\nType=Application\nName=X\n") << false << "" << false
                             << false;
    QTest::addRow("unterminated quote in Exec") << desktopEntry("X", "\"prog %f") << false << "" << false << false;
    // An unknown field code rejects the whole entry; it is not just dropped from the command.
    QTest::addRow("unknown field code") << desktopEntry("X", "prog %x") << false << "" << false << false;
    QTest::addRow("field code as program") << desktopEntry("X", "%f") << false << "" << false << false;
    QTest::addRow("program not found") << desktopEntry("X", "no-such-program-here %f") << false << "" << false << false;
    // The stub does exist in the bin folder, but a program has to be a bare name for the search
    // path or an absolute path. One with a slash in the middle is neither.
    QTest::addRow("relative program path") << desktopEntry("X", "bin/prog %f") << false << "" << false << false;
    QTest::addRow("TryExec missing") << desktopEntry("X", "prog", "TryExec=/no/such/program\n") << false << "" << false
                                     << false;
    QTest::addRow("OnlyShowIn other desktops")
        << desktopEntry("X", "prog", "OnlyShowIn=KDE;XFCE;\n") << false << "" << false << false;
    QTest::addRow("NotShowIn this desktop")
        << desktopEntry("X", "prog", "NotShowIn=GNOME;\n") << false << "" << false << false;
    QTest::addRow("no Desktop Entry group")
        << QByteArray("[Something]\nType=Application\nName=X\nExec=prog\n") << false << "" << false << false;
    // One line that is neither a group, a key nor a comment spoils the whole entry, although all
    // required keys are there.
    QTest::addRow("broken line") << desktopEntry("X", "prog", "this is not a key\n") << false << "" << false << false;
    // The length is given because the data holds zero bytes: without it the array would end after
    // 7 bytes instead of 10. The literal is split after \x7f because the E that follows would be
    // read as another hex digit.
    QTest::addRow("binary garbage") << QByteArray("\x7f"
                                                  "ELF\x02\x01\x01\0\0\0",
                                                  10)
                                    << false << "" << false << false;
}

void tst_DesktopEntries::readDesktopEntry()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, usable);
    QFETCH(QString, name);
    QFETCH(bool, noDisplay);
    QFETCH(bool, terminal);

    const std::optional<DesktopEntry> entry = desktop::readDesktopEntry(content, folders_.environment());
    QCOMPARE(entry.has_value(), usable);
    // There is no entry to look into, and accessing the empty optional would be undefined.
    if (!usable)
        return;
    QCOMPARE(entry->name, name);
    QCOMPARE(entry->noDisplay, noDisplay);
    QCOMPARE(entry->terminal, terminal);
}

void tst_DesktopEntries::terminalEntries_data()
{
    QTest::addColumn<QByteArray>("terminalLine");
    QTest::addColumn<QByteArray>("terminalFile"); // in the bin folder; empty: none
    QTest::addColumn<bool>("usable");

    const QByteArray script = "#!/bin/sh\n";
    QTest::addRow("Terminal=true, terminal installed") << QByteArray("Terminal=true\n") << script << true;
    QTest::addRow("Terminal=true, no terminal") << QByteArray("Terminal=true\n") << QByteArray() << false;
    // The content has no #! line, so terminalEntries() writes it with mode 0644: a file of the
    // right name that cannot be run.
    QTest::addRow("Terminal=true, terminal not executable")
        << QByteArray("Terminal=true\n") << QByteArray("not a program") << false;
    QTest::addRow("Terminal=false, no terminal") << QByteArray("Terminal=false\n") << QByteArray() << true;
    QTest::addRow("no Terminal key, no terminal") << QByteArray() << QByteArray() << true;
}

// Only the fixture's bin folder is searched, so that a terminal installed
// on the machine does not count.
void tst_DesktopEntries::terminalEntries()
{
    QFETCH(QByteArray, terminalLine);
    QFETCH(QByteArray, terminalFile);
    QFETCH(bool, usable);

    // A fixture for each row, since the shared one has a terminal in its bin folder and the rows
    // without one would find it.
    support::XdgFolders folders;
    QVERIFY(support::writeFile(folders.binDir() + QLatin1String("/prog"), "#!/bin/sh\n", 0755));
    if (!terminalFile.isEmpty()) {
        // The content decides the mode: a script gets 0755, anything else 0644.
        const mode_t mode = terminalFile.startsWith("#!") ? 0755 : 0644;
        QVERIFY(support::writeFile(folders.binDir() + QLatin1String("/x-terminal-emulator"), terminalFile, mode));
    }
    XdgEnvironment env = folders.environment();
    env.searchPath = QStringList{folders.binDir()};

    const std::optional<DesktopEntry> entry =
        desktop::readDesktopEntry(support::desktopEntry("Vi", "prog %f", terminalLine), env);
    QCOMPARE(entry.has_value(), usable);
}

void tst_DesktopEntries::loadApplications()
{
    // A fixture of its own, because the test compares the complete list of applications found.
    support::XdgFolders folders;
    QVERIFY(support::writeFile(folders.binDir() + QLatin1String("/prog"), "#!/bin/sh\n", 0755));
    using support::desktopEntry;
    using support::writeFile;
    // The data home overrides a system entry and hides another one.
    QVERIFY(writeFile(folders.appDir(0) + "/editor.desktop",
                      desktopEntry("Home Editor", "prog %f", "Icon=/icons/e.png\nMimeType=text/plain;text/xml;\n")));
    // Hidden=true makes this entry unusable, yet it still takes the ID gone.desktop, so the valid
    // entry of that name in the next folder stays out.
    QVERIFY(writeFile(folders.appDir(0) + "/gone.desktop", "[Desktop Entry]\nHidden=true\n"));
    QVERIFY(writeFile(folders.appDir(1) + "/editor.desktop", desktopEntry("System Editor", "prog %f")));
    QVERIFY(writeFile(folders.appDir(1) + "/gone.desktop", desktopEntry("Gone", "prog %f")));
    // A subfolder makes part of the ID.
    QVERIFY(writeFile(folders.appDir(1) + "/kde/viewer.desktop", desktopEntry("Viewer", "prog %u")));
    QVERIFY(writeFile(folders.appDir(1) + "/broken.desktop", "no group here\n"));
    // A valid entry under another suffix: only *.desktop files count.
    QVERIFY(writeFile(folders.appDir(1) + "/notes.txt", desktopEntry("Not a desktop file", "prog")));
    // A broken file in a folder of higher precedence still takes the ID.
    QVERIFY(writeFile(folders.appDir(1) + "/shadow.desktop", "[Desktop Entry\n"));
    // Valid in itself, but the broken file above has already taken the ID, so "Shadow" must not
    // show up.
    QVERIFY(writeFile(folders.appDir(2) + "/shadow.desktop", desktopEntry("Shadow", "prog")));
    QVERIFY(writeFile(folders.appDir(2) + "/last.desktop", desktopEntry("Last", "prog", "Path=/srv/work\n")));
    // The program itself is never offered.
    QVERIFY(writeFile(folders.appDir(1) + "/suchprogramm.desktop",
                      desktopEntry("Suchprogramm", "prog", "MimeType=application/xml;\n")));

    const QList<DesktopEntry> apps = desktop::loadApplications(folders.environment());
    QStringList ids;
    for (const DesktopEntry& app : apps)
        ids << app.id;
    // The exact list also checks what is left out: gone, shadow, broken, notes.txt and
    // suchprogramm. The file kde/viewer.desktop appears as kde-viewer.desktop, the slash of the
    // subfolder turned into a dash.
    QCOMPARE(ids, (QStringList{"editor.desktop", "kde-viewer.desktop", "last.desktop"}));

    // The indexes below rely on the list just compared; a failed QCOMPARE leaves the function, so
    // at() stays in range.
    const DesktopEntry& editor = apps.at(0);
    QCOMPARE(editor.name, QStringLiteral("Home Editor"));
    QCOMPARE(editor.filePath, folders.appDir(0) + "/editor.desktop");
    // The index counts the application folders by precedence: 0 is the data home, then come the
    // data folders in their order. The three entries cover 0, 1 and 2.
    QCOMPARE(editor.dirIndex, 0);
    QCOMPARE(editor.icon, QStringLiteral("/icons/e.png"));
    QCOMPARE(editor.mimeTypes, (QStringList{"text/plain", "text/xml"}));
    QCOMPARE(apps.at(1).filePath, folders.appDir(1) + "/kde/viewer.desktop");
    QCOMPARE(apps.at(1).dirIndex, 1);
    QCOMPARE(apps.at(2).dirIndex, 2);
    QCOMPARE(apps.at(2).workingDir, QStringLiteral("/srv/work"));
}

void tst_DesktopEntries::anyApplication_data()
{
    QTest::addColumn<QByteArrayList>("files");
    QTest::addColumn<bool>("withOwnEntry"); // the program's own desktop entry too
    QTest::addColumn<bool>("expected");

    QTest::addRow("no desktop files") << QByteArrayList{} << false << false;
    // Three files that are hidden, malformed or without an existing program: it is not enough that
    // desktop files are there, one has to be usable.
    QTest::addRow("only unusable entries")
        << QByteArrayList{"[Desktop Entry]\nHidden=true\n", "broken", support::desktopEntry("X", "no-such-program")}
        << false << false;
    QTest::addRow("one usable among broken")
        << QByteArrayList{"broken", support::desktopEntry("Editor", "prog %f")} << false << true;
    // The program's own entry is usable as such and still doesn't count, as in loadApplications().
    QTest::addRow("only the program itself") << QByteArrayList{} << true << false;
    QTest::addRow("the program and another")
        << QByteArrayList{support::desktopEntry("Editor", "prog %f")} << true << true;
}

void tst_DesktopEntries::anyApplication()
{
    QFETCH(QByteArrayList, files);
    QFETCH(bool, withOwnEntry);
    QFETCH(bool, expected);

    support::XdgFolders folders;
    QVERIFY(support::writeFile(folders.binDir() + QLatin1String("/prog"), "#!/bin/sh\n", 0755));
    // The index gives each file its own ID: app0.desktop, app1.desktop and so on. With a common
    // name, only one of them would count.
    for (qsizetype i = 0; i < files.size(); ++i)
        QVERIFY(support::writeFile(folders.appDir(2) + QStringLiteral("/app%1.desktop").arg(i), files.at(i)));
    if (withOwnEntry)
        QVERIFY(support::writeFile(folders.appDir(1) + QStringLiteral("/suchprogramm.desktop"),
                                   support::desktopEntry("Suchprogramm", "prog")));
    QCOMPARE(desktop::anyApplication(folders.environment()), expected);
}

void tst_DesktopEntries::environmentFromProcess()
{
    qputenv("XDG_DATA_HOME", "/x/data");
    // Four parts of which two remain: the relative folder and the empty part are dropped, and
    // /x/d2/ loses its trailing slash.
    qputenv("XDG_DATA_DIRS", "/x/d1:relative/dir::/x/d2/");
    qputenv("XDG_CONFIG_HOME", "/x/config");
    qputenv("XDG_CONFIG_DIRS", "/x/c1:/x/c2");
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    qputenv("PATH", "/x/bin:/usr/bin");

    const XdgEnvironment env = XdgEnvironment::fromProcess();
    QCOMPARE(env.dataHome, QStringLiteral("/x/data"));
    QCOMPARE(env.dataDirs, (QStringList{"/x/d1", "/x/d2"}));
    QCOMPARE(env.configHome, QStringLiteral("/x/config"));
    QCOMPARE(env.configDirs, (QStringList{"/x/c1", "/x/c2"}));
    QCOMPARE(env.currentDesktops, (QStringList{"ubuntu", "GNOME"}));
    QCOMPARE(env.searchPath, (QStringList{"/x/bin", "/usr/bin"}));
    // The data home comes first, then the data folders in the order of the variable. This order
    // decides which file wins when an ID occurs twice.
    QCOMPARE(env.applicationDirs(), (QStringList{"/x/data/applications", "/x/d1/applications", "/x/d2/applications"}));

    // Read at the moment of the call, not kept from an earlier one.
    qputenv("XDG_DATA_HOME", "/y/data");
    QCOMPARE(XdgEnvironment::fromProcess().dataHome, QStringLiteral("/y/data"));
}

void tst_DesktopEntries::environmentDefaults()
{
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_DATA_DIRS");
    // A relative path is treated as if the variable were not set, so the default below is expected
    // here too.
    qputenv("XDG_CONFIG_HOME", "relative/config");
    qunsetenv("XDG_CONFIG_DIRS");
    qunsetenv("XDG_CURRENT_DESKTOP");

    const XdgEnvironment env = XdgEnvironment::fromProcess();
    // The defaults are those of the XDG base directory specification; the home folder is asked
    // from Qt, so the test holds for whoever runs it.
    QCOMPARE(env.dataHome, QDir::homePath() + "/.local/share");
    QCOMPARE(env.dataDirs, (QStringList{"/usr/local/share", "/usr/share"}));
    QCOMPARE(env.configHome, QDir::homePath() + "/.config");
    QCOMPARE(env.configDirs, (QStringList{"/etc/xdg"}));
    QVERIFY(env.currentDesktops.isEmpty());
}

void tst_DesktopEntries::messagesLocale_data()
{
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<QByteArray>("lcMessages");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QString>("expected");

    // A German locale is kept whole, with its country and encoding, and not cut down to "de".
    QTest::addRow("German LANG") << QByteArray() << QByteArray() << QByteArray("de_CH.UTF-8") << "de_CH.UTF-8";
    QTest::addRow("LC_MESSAGES before LANG")
        << QByteArray() << QByteArray("de_AT.UTF-8") << QByteArray("en_US.UTF-8") << "de_AT.UTF-8";
    // LC_ALL wins although it is not German while both others are. The result is then the fallback
    // "de", not the German locale of a weaker variable.
    QTest::addRow("LC_ALL before all") << QByteArray("en_GB.UTF-8") << QByteArray("de_AT.UTF-8")
                                       << QByteArray("de_DE.UTF-8") << "de";
    QTest::addRow("other language gives German") << QByteArray() << QByteArray() << QByteArray("en_US.UTF-8") << "de";
    // The language code here is "dev". A mere comparison of the first two letters would take it
    // for German and return "dev_XX".
    QTest::addRow("language code starting with de") << QByteArray() << QByteArray() << QByteArray("dev_XX") << "de";
    QTest::addRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << "de";
}

void tst_DesktopEntries::messagesLocale()
{
    QFETCH(QByteArray, lcAll);
    QFETCH(QByteArray, lcMessages);
    QFETCH(QByteArray, lang);
    QFETCH(QString, expected);

    // An empty value stands for a variable that is not set at all, so nothing from the machine or
    // an earlier row remains.
    const auto set = [](const char* name, const QByteArray& value) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    set("LC_ALL", lcAll);
    set("LC_MESSAGES", lcMessages);
    set("LANG", lang);
    QCOMPARE(XdgEnvironment::fromProcess().messagesLocale, expected);
}

// No widgets are involved, so the test needs no display.
QTEST_GUILESS_MAIN(tst_DesktopEntries)
#include "tst_DesktopEntries.moc"
