/*
 * Checks which applications are offered for a MIME type and in what order. initTestCase() writes a
 * fixed set of desktop entries into three application folders; order() adds the mimeapps.list
 * files of its row, loads everything afresh and compares both the registered applications and the
 * rest. cleanup() then deletes the row's files, so the next row starts from the bare fixture. The
 * rows share the entries, so a change to one of them can shift the expected lists of many rows.
 */
#include "desktop/xdg/MimeApps.h"
#include "support/DesktopFixtures.h"

#include <QMimeDatabase>
#include <QtTest>

using desktop::DesktopEntry;

// Files a row adds to the fixture folders: path below the root -> content.
using Files = QMap<QString, QByteArray>;

class tst_MimeApps : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void order_data();
    void order();
    void namesAreLocalized();

private:
    static QStringList ids(const QList<DesktopEntry>& apps);

    // Holds the folders for the whole run; the entries written once by initTestCase() are read by
    // all rows.
    support::XdgFolders folders_;
    // Full paths of the files added by the current row, for cleanup() to delete. The fixture's own
    // files are not entered here.
    QStringList written_;
};

namespace {

// Every application of the fixture that may be listed (not NoDisplay, not
// hidden, usable on GNOME), by displayed name.
const QStringList visibleByName{
    "alpha-a.desktop",     // Alfa
    "editor-b.desktop",    // Bravo Editor
    "viewer-c.desktop",    // Charlie Viewer
    "editor-d.desktop",    // Delta
    "kde-foo.desktop",     // Foxtrot
    "other-g.desktop",     // Golf
    "india-n.desktop",     // India
    "onlygnome-m.desktop", // Mike
    "plain-f.desktop",     // Papa Plain
    "zulu-z.desktop",      // Zulu
};

// missing.desktop has no file in the fixture, so the default has to move on to editor-b. The other
// two groups add a program that declares no type and take away one that does.
const QByteArray mainConfig = "[Default Applications]\n"
                              "application/xml=missing.desktop;editor-b.desktop;\n"
                              "[Added Associations]\n"
                              "application/xml=viewer-c.desktop;\n"
                              "[Removed Associations]\n"
                              "application/xml=editor-d.desktop;\n";

} // namespace

void tst_MimeApps::initTestCase()
{
    QVERIFY(folders_.isValid());
    using support::desktopEntry;
    // Folder 0 is the data home, 1 the first data dir and 2 the last, in falling precedence. The
    // name may hold a subfolder, which becomes part of the ID: kde/foo.desktop is found as
    // kde-foo.desktop.
    const auto put = [this](int dir, const QString& name, const QByteArray& content) {
        return support::writeFile(folders_.appDir(dir) + u'/' + name, content);
    };
    // All entries built with it run the same recorder, so they differ just in name and in the
    // extra keys under test.
    const QByteArray rec = QFile::encodeName(folders_.recorder()) + " %f";

    // The data home: an override, an application without types, a hidden ID.
    QVERIFY(put(0, "editor-b.desktop", desktopEntry("Bravo Editor", rec, "MimeType=application/xml;text/plain;\n")));
    // Without a MimeType key this entry gets registered for a type through a mimeapps.list alone.
    QVERIFY(put(0, "viewer-c.desktop", desktopEntry("Charlie Viewer", rec)));
    // Masks the entry of the same ID in folder 1, so X-Ray must not turn up in either list.
    QVERIFY(put(0, "hidden-x.desktop", "[Desktop Entry]\nHidden=true\n"));

    // The first data dir, with a mimeinfo.cache naming its order.
    QVERIFY(put(1, "alpha-a.desktop", desktopEntry("Alpha", rec, "Name[de]=Alfa\nMimeType=application/xml;\n")));
    // The cache below does not name this entry although it declares the type; it must still be
    // found, after those the cache does name.
    QVERIFY(put(1, "editor-d.desktop", desktopEntry("Delta", rec, "MimeType=application/xml;\n")));
    // NoDisplay keeps a program out of the general list but not out of the registered ones, so
    // this ID appears in expected lists and not in visibleByName.
    QVERIFY(put(1, "tool-e.desktop", desktopEntry("Echo Tool", rec, "NoDisplay=true\nMimeType=application/xml;\n")));
    QVERIFY(put(1, "kde/foo.desktop", desktopEntry("Foxtrot", rec, "MimeType=text/xml;\n"))); // an alias
    // The cache puts tool-e before alpha-a, against the alphabet, so its order shows in the
    // results. ghost.desktop has no file and must be dropped.
    QVERIFY(put(1, "mimeinfo.cache", "[MIME Cache]\napplication/xml=tool-e.desktop;ghost.desktop;alpha-a.desktop;\n"));
    QVERIFY(put(1, "hidden-x.desktop", desktopEntry("X-Ray", rec, "MimeType=application/xml;\n")));
    QVERIFY(put(1, "plain-f.desktop", desktopEntry("Papa Plain", rec, "MimeType=text/plain;\n")));
    // Zebra would sort near the end, Golf between Foxtrot and India, so its place tells whether
    // sorting uses the localized name.
    QVERIFY(put(1, "other-g.desktop", desktopEntry("Zebra", rec, "Name[de]=Golf\n")));
    QVERIFY(put(1, "nodisp-h.desktop", desktopEntry("Hotel", rec, "NoDisplay=true\n")));
    // The line without an equals sign makes the whole entry unreadable, so the type declared after
    // it must not count.
    QVERIFY(put(1, "broken.desktop", "[Desktop Entry]\nName=Broken\nnot a key line\nMimeType=application/xml;\n"));
    // The program named by TryExec does not exist, which marks the application as not installed.
    QVERIFY(put(1, "tryexec-i.desktop",
                desktopEntry("Igloo", rec, "TryExec=/no/such/program\nMimeType=application/xml;\n")));
    // Type=Link is not an application, however complete the rest of the entry is.
    QVERIFY(put(1, "link-j.desktop", "[Desktop Entry]\nType=Link\nName=Juliett\nURL=file:///\n"));
    QVERIFY(put(1, "onlykde-k.desktop", desktopEntry("Kilo", rec, "OnlyShowIn=KDE;\nMimeType=application/xml;\n")));
    QVERIFY(put(1, "notgnome-l.desktop", desktopEntry("Lima", rec, "NotShowIn=GNOME;\n")));
    QVERIFY(put(1, "onlygnome-m.desktop", desktopEntry("Mike", rec, "OnlyShowIn=GNOME;\n")));
    // Same ID as in the data home, where the first one found wins: Bravo Editor is listed and
    // Shadow Bravo is not.
    QVERIFY(put(1, "editor-b.desktop", desktopEntry("Shadow Bravo", rec, "MimeType=application/xml;\n")));

    // The last data dir: its mimeapps.list reaches only its own entries.
    QVERIFY(put(2, "zulu-z.desktop", desktopEntry("Zulu", rec)));
    QVERIFY(put(2, "india-n.desktop", desktopEntry("India", rec, "MimeType=application/xml;\n")));
    // plain-f lies in folder 1, out of reach of this list, so it still comes last through its
    // parent type. zulu-z lies in folder 2 and is added.
    QVERIFY(put(2, "mimeapps.list", "[Added Associations]\napplication/xml=plain-f.desktop;zulu-z.desktop;\n"));
}

// Qt Test calls this after each row, also after a failed one, so a leftover list cannot spoil the
// rows that follow.
void tst_MimeApps::cleanup()
{
    for (const QString& path : std::as_const(written_))
        QFile::remove(path);
    written_.clear();
}

// Reduces the applications to their IDs in unchanged order, so that a failed comparison prints
// something readable.
QStringList tst_MimeApps::ids(const QList<DesktopEntry>& apps)
{
    QStringList out;
    for (const DesktopEntry& app : apps)
        out << app.id;
    return out;
}

void tst_MimeApps::order_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<QStringList>("desktops");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QStringList>("registered");

    const QStringList gnome{"GNOME"};
    const QString xml = QStringLiteral("application/xml");

    // Read from the left: the default, the added one, the one added by the last data dir, then the
    // cache order, the remaining MimeType keys by folder, and plain-f through the parent type
    // text/plain. editor-b declares both types but is listed once, and the removed editor-d is
    // gone.
    QTest::addRow("default, added, removed, cache, keys, parent type")
        << Files{{"home-config/mimeapps.list", mainConfig}} << gnome << xml
        << QStringList{"editor-b.desktop", "viewer-c.desktop", "zulu-z.desktop",  "tool-e.desktop",
                       "alpha-a.desktop",  "kde-foo.desktop",  "india-n.desktop", "plain-f.desktop"};
    QTest::addRow("parent type alone") << Files{{"home-config/mimeapps.list", mainConfig}} << gnome << "text/plain"
                                       << QStringList{"editor-b.desktop", "plain-f.desktop"};
    // With no default set, the added zulu-z leads although its folder comes last. Then the folders
    // follow in order, and within folder 1 the cached programs precede editor-d.
    QTest::addRow("no mimeapps.list: added from data dir, then keys by folder")
        << Files{} << gnome << xml
        << QStringList{"zulu-z.desktop",   "editor-b.desktop", "tool-e.desktop",  "alpha-a.desktop",
                       "editor-d.desktop", "kde-foo.desktop",  "india-n.desktop", "plain-f.desktop"};
    // The default from the desktop's own file goes first, and the one from the general file
    // follows it.
    QTest::addRow("desktop-specific default comes first")
        << Files{{"home-config/mimeapps.list", mainConfig},
                 {"home-config/gnome-mimeapps.list", "[Default Applications]\napplication/xml=alpha-a.desktop;\n"}}
        << gnome << xml << QStringList{"alpha-a.desktop", "editor-b.desktop", "viewer-c.desktop", "zulu-z.desktop",
                                       "tool-e.desktop",  "kde-foo.desktop",  "india-n.desktop",  "plain-f.desktop"};
    QTest::addRow("another desktop's file is not read")
        << Files{{"home-config/mimeapps.list", mainConfig},
                 {"home-config/kde-mimeapps.list", "[Default Applications]\napplication/xml=alpha-a.desktop;\n"}}
        << gnome << xml << QStringList{"editor-b.desktop", "viewer-c.desktop", "zulu-z.desktop",  "tool-e.desktop",
                                       "alpha-a.desktop",  "kde-foo.desktop",  "india-n.desktop", "plain-f.desktop"};
    // Both groups in the desktop-specific file are ignored, so the result equals that of the row
    // without any files.
    QTest::addRow("desktop-specific file cannot add or remove")
        << Files{{"home-config/gnome-mimeapps.list",
                  "[Added Associations]\napplication/xml=other-g.desktop;\n"
                  "[Removed Associations]\napplication/xml=alpha-a.desktop;\n"}}
        << gnome << xml << QStringList{"zulu-z.desktop",   "editor-b.desktop", "tool-e.desktop",  "alpha-a.desktop",
                                       "editor-d.desktop", "kde-foo.desktop",  "india-n.desktop", "plain-f.desktop"};
    // other-g declares no type, so alpha-a takes the first place. other-g is still registered,
    // right behind it.
    QTest::addRow("default not associated with the type is passed over")
        << Files{{"etc-xdg/mimeapps.list",
                  "[Default Applications]\napplication/xml=other-g.desktop;alpha-a.desktop;\n"}}
        << gnome << xml
        << QStringList{"alpha-a.desktop",  "other-g.desktop", "zulu-z.desktop",  "editor-b.desktop", "tool-e.desktop",
                       "editor-d.desktop", "kde-foo.desktop", "india-n.desktop", "plain-f.desktop"};
    // plain-f is the default for text/plain, yet it stays last here, since programs for the exact
    // type go before those of the parent.
    QTest::addRow("program for the type beats the parent type's default")
        << Files{{"home-config/mimeapps.list", "[Default Applications]\ntext/plain=plain-f.desktop;\n"}} << gnome << xml
        << QStringList{"zulu-z.desktop",   "editor-b.desktop", "tool-e.desktop",  "alpha-a.desktop",
                       "editor-d.desktop", "kde-foo.desktop",  "india-n.desktop", "plain-f.desktop"};
    // The user's file outranks the system's, so other-g stays out, while viewer-c from the same
    // system list is added.
    QTest::addRow("user config removes what a system config added")
        << Files{{"home-config/mimeapps.list", "[Removed Associations]\napplication/xml=other-g.desktop;\n"},
                 {"etc-xdg/mimeapps.list", "[Added Associations]\napplication/xml=other-g.desktop;viewer-c.desktop;\n"}}
        << gnome << xml
        << QStringList{"viewer-c.desktop", "zulu-z.desktop",  "editor-b.desktop", "tool-e.desktop", "alpha-a.desktop",
                       "editor-d.desktop", "kde-foo.desktop", "india-n.desktop",  "plain-f.desktop"};
    // data0 is folder 1 of the fixture. Its removal hits tool-e there and india-n in the later
    // folder, but editor-b lies in the data home, which comes earlier, and stays.
    QTest::addRow("data dir removal reaches its folder and later ones only")
        << Files{{"data0/applications/mimeapps.list",
                  "[Removed Associations]\napplication/xml=india-n.desktop;editor-b.desktop;tool-e.desktop;\n"}}
        << gnome << xml << QStringList{"zulu-z.desktop",   "editor-b.desktop", "alpha-a.desktop",
                                       "editor-d.desktop", "kde-foo.desktop",  "plain-f.desktop"};
    // text/xml is an alias of application/xml, so a default set under the alias moves kde-foo to
    // the front.
    QTest::addRow("alias used in mimeapps.list")
        << Files{{"home-config/mimeapps.list", "[Default Applications]\ntext/xml=kde-foo.desktop;\n"}} << gnome << xml
        << QStringList{"kde-foo.desktop", "zulu-z.desktop",   "editor-b.desktop", "tool-e.desktop",
                       "alpha-a.desktop", "editor-d.desktop", "india-n.desktop",  "plain-f.desktop"};
    // The bad line comes after a proper default, and still the whole file is dropped, so alpha-a
    // is not moved up.
    QTest::addRow("broken mimeapps.list is ignored")
        << Files{{"home-config/mimeapps.list", "[Default Applications]\napplication/xml=alpha-a.desktop;\ngarbage\n"}}
        << gnome << xml << QStringList{"zulu-z.desktop",   "editor-b.desktop", "tool-e.desktop",  "alpha-a.desktop",
                                       "editor-d.desktop", "kde-foo.desktop",  "india-n.desktop", "plain-f.desktop"};
}

void tst_MimeApps::order()
{
    QFETCH(Files, files);
    QFETCH(QStringList, desktops);
    QFETCH(QString, mimeType);
    QFETCH(QStringList, registered);

    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = folders_.root() + u'/' + it.key();
        // All files of the row must be on disk before loadApplications() runs below. Each path is
        // noted once its file is written.
        QVERIFY(support::writeFile(path, it.value()));
        written_ << path;
    }
    const desktop::XdgEnvironment env = folders_.environment(desktops);
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    // The type comes from the MIME database of the system, so this fails early where the name is
    // unknown there.
    QVERIFY(type.isValid());

    const desktop::ApplicationChoice choice = desktop::applicationsForType(type, desktop::loadApplications(env), env);
    QCOMPARE(ids(choice.registered), registered);

    // The rest is derived, not spelled out per row: the visible applications minus the registered
    // ones, still by name. For text/plain, editor-b and plain-f drop out and eight remain. This
    // also proves that no program is in both lists.
    QStringList others;
    for (const QString& id : visibleByName) {
        if (!registered.contains(id))
            others << id;
    }
    QCOMPARE(ids(choice.others), others);
}

void tst_MimeApps::namesAreLocalized()
{
    // No mimeapps.list is added here, so the MimeType keys alone register Bravo Editor and Papa
    // Plain for text/plain, and the other eight names are left.
    const desktop::XdgEnvironment env = folders_.environment();
    const desktop::ApplicationChoice choice = desktop::applicationsForType(
        QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain")), desktop::loadApplications(env), env);
    QStringList names;
    for (const DesktopEntry& app : choice.others)
        names << app.name;
    // The extra parentheses keep the commas of the list from being read as further arguments of
    // the macro.
    QCOMPARE(names, (QStringList{"Alfa", "Charlie Viewer", "Delta", "Foxtrot", "Golf", "India", "Mike", "Zulu"}));
}

QTEST_GUILESS_MAIN(tst_MimeApps)
#include "tst_MimeApps.moc"
