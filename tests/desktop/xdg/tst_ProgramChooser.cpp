/*
 * Drives the dialog that asks which program should open a file, from the listing through clicks
 * and keys to the started process. The entries written before the first test run a recorder that
 * puts its arguments into a file, so a test proves a start by waiting for that file and comparing
 * its content. Tests reach the dialog either by building it from a freshly loaded list or through
 * the entry that resolveProgramChoice() hands out. The fixture folders and the file to open are
 * shared, while the record is deleted before each test.
 */
#include "desktop/ShellOpen.h"
#include "desktop/xdg/DesktopEntries.h"
#include "desktop/xdg/MimeApps.h"
#include "desktop/xdg/ProgramChooser.h"
#include "support/DesktopFixtures.h"
#include "widgets/ErrorBox.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMimeDatabase>
#include <QPushButton>
#include <QtTest>

#include <memory>

using desktop::ProgramChooser;

// The tests share the entries in folders_, and some compare the complete list. A test that adds an
// entry there must remove it again, or the rows of later tests shift.
class tst_ProgramChooser : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void listsApplicationsInOrder();
    void chooseAndOpen_data();
    void chooseAndOpen();
    void headerIsNoChoice();
    void cancel_data();
    void cancel();
    void startFailureKeepsDialogOpen();
    void terminalProgramsNeedTerminal_data();
    void terminalProgramsNeedTerminal();
    void programChoiceEntryShowsModalChooser();
    void hookTakesProgramChoice();

private:
    // The window is shown but perhaps not yet on screen: callers wait for it to be exposed or
    // active before they send input.
    std::unique_ptr<ProgramChooser> makeChooser();
    static QListWidget* list(ProgramChooser& chooser);
    // Null if no button carries exactly this text.
    static QPushButton* button(QWidget& dialog, const QString& text);
    static QStringList texts(QListWidget* list);
    static QPoint rowPoint(QListWidget* list, int row);
    static void clickRow(QListWidget* list, int row);
    static void doubleClickRow(QListWidget* list, int row);

    support::XdgFolders folders_;
    // Kept as the encoded bytes that the programs must receive, and decoded only where Qt wants a
    // QString.
    QByteArray path_;
};

void tst_ProgramChooser::initTestCase()
{
    QVERIFY(folders_.isValid());
    using support::desktopEntry;
    const QByteArray rec = QFile::encodeName(folders_.recorder());
    const auto put = [this](int dir, const QString& name, const QByteArray& content) {
        return support::writeFile(folders_.appDir(dir) + u'/' + name, content);
    };
    // Bravo and Alpha declare the XML type and belong above the heading. Zulu and Echo declare no
    // type and belong below it. Hotel is marked NoDisplay and must not show up at all. Zulu is
    // written before Echo, so the listed order cannot come from the order of writing.
    QVERIFY(put(0, "bravo.desktop", desktopEntry("Bravo", rec + " --app=bravo %f", "MimeType=application/xml;\n")));
    QVERIFY(put(1, "alpha.desktop", desktopEntry("Alpha", rec + " --app=alpha %f", "MimeType=application/xml;\n")));
    QVERIFY(put(1, "zulu.desktop", desktopEntry("Zulu", rec + " --app=zulu %f", "Icon=/no/such/icon.png\n")));
    QVERIFY(put(1, "echo.desktop", desktopEntry("Echo", rec + " --app=echo %u", "Icon=text-editor\n")));
    QVERIFY(put(1, "hotel.desktop", desktopEntry("Hotel", rec + " %f", "NoDisplay=true\n")));
    // Makes Bravo the default, which is what puts it ahead of Alpha although the alphabet would
    // not.
    QVERIFY(support::writeFile(folders_.configHome() + "/mimeapps.list",
                               "[Default Applications]\napplication/xml=bravo.desktop;\n"));

    // Blanks, double quotes and a two-byte ü in one name: it has to survive the label, the command
    // line and the URL form. The bytes are written out, so they do not depend on the encoding of
    // the source.
    path_ = QFile::encodeName(folders_.root()) + "/Datei \"x\" \xc3\xbc.xml";
    QVERIFY(support::writeFile(QFile::decodeName(path_), "<a/>\n"));
}

void tst_ProgramChooser::init()
{
    // The existence of the record is the sign that a program ran, so one left by an earlier test
    // would pass for a start.
    QFile::remove(folders_.recordFile());
}

// Reads the desktop files anew on each call. An entry written before the call is therefore listed,
// and one deleted afterwards stays in the dialog, which startFailureKeepsDialogOpen() relies on.
std::unique_ptr<ProgramChooser> tst_ProgramChooser::makeChooser()
{
    const desktop::XdgEnvironment env = folders_.environment();
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QFile::decodeName(path_));
    auto chooser = std::make_unique<ProgramChooser>(
        path_, desktop::applicationsForType(type, desktop::loadApplications(env), env), env);
    chooser->show();
    return chooser;
}

QListWidget* tst_ProgramChooser::list(ProgramChooser& chooser)
{
    // The object name is the only link to the widget; if it changes in the dialog, this returns
    // null.
    return chooser.findChild<QListWidget*>(QStringLiteral("programList"));
}

QPushButton* tst_ProgramChooser::button(QWidget& dialog, const QString& text)
{
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        // The whole label is compared, so a mnemonic such as "Ö&ffnen" would not be found as
        // "Öffnen".
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

QStringList tst_ProgramChooser::texts(QListWidget* list)
{
    // The heading is an item like the others, so it appears in the result and counts as a row.
    QStringList out;
    for (int row = 0; row < list->count(); ++row)
        out << list->item(row)->text();
    return out;
}

// Through the window, as the windowing system delivers clicks: a double
// click is then made of press, release, press, double click, release.
QPoint tst_ProgramChooser::rowPoint(QListWidget* list, int row)
{
    // The item rectangle is relative to the viewport, while the click goes to the window, hence
    // the mapping.
    const QPoint center = list->visualItemRect(list->item(row)).center();
    return list->viewport()->mapTo(list->window(), center);
}

void tst_ProgramChooser::clickRow(QListWidget* list, int row)
{
    // A window handle exists only once the dialog has been shown, so this cannot be used on a
    // chooser that was merely constructed.
    QTest::mouseClick(list->window()->windowHandle(), Qt::LeftButton, {}, rowPoint(list, row));
}

void tst_ProgramChooser::doubleClickRow(QListWidget* list, int row)
{
    QTest::mouseDClick(list->window()->windowHandle(), Qt::LeftButton, {}, rowPoint(list, row));
}

void tst_ProgramChooser::listsApplicationsInOrder()
{
    const std::unique_ptr<ProgramChooser> chooser = makeChooser();
    QVERIFY(QTest::qWaitForWindowExposed(chooser.get()));
    QCOMPARE(chooser->windowTitle(), QStringLiteral("Öffnen mit"));
    // The label carries the bare file name without its folder, and the straight quotes inside it
    // stay as they are.
    QVERIFY(chooser->findChild<QLabel*>()->text() == QStringLiteral("Programm für „Datei \"x\" ü.xml“ wählen:"));

    QListWidget* programs = list(*chooser);
    QVERIFY(programs);
    // The default comes first, then the other program for the type, then the heading and the
    // remaining programs by name. Hotel is absent.
    QCOMPARE(texts(programs), (QStringList{"Bravo", "Alpha", "Alle Programme", "Echo", "Zulu"}));
    QCOMPARE(programs->currentRow(), 0);
    // Without the flag the arrow keys skip the heading and a click on it selects nothing.
    QVERIFY(!(programs->item(2)->flags() & Qt::ItemIsSelectable));
    // Zulu names an icon file that is not there and still must show an icon. Row 2 is left out
    // because it is the heading.
    for (int row : {0, 1, 3, 4})
        QVERIFY2(!programs->item(row)->icon().isNull(), qPrintable(programs->item(row)->text()));
    // The heading has room of its own, not squeezed between the icons of the
    // rows around it.
    const QRect heading = programs->visualItemRect(programs->item(2));
    // At least one text line taller than a program row: with rows of 32 pixels and a font height
    // of 16, the heading needs 48.
    QVERIFY(heading.height()
            >= programs->visualItemRect(programs->item(1)).height() + programs->fontMetrics().height());
    QVERIFY(!heading.intersects(programs->visualItemRect(programs->item(1))));
    QVERIFY(!heading.intersects(programs->visualItemRect(programs->item(3))));

    QPushButton* open = button(*chooser, QStringLiteral("Öffnen"));
    QVERIFY(open);
    // Usable at once, because row 0 is already current when the dialog opens.
    QVERIFY(open->isEnabled());
    QVERIFY(button(*chooser, QStringLiteral("Abbrechen")));
}

void tst_ProgramChooser::chooseAndOpen_data()
{
    QTest::addColumn<QString>("how");
    // The row to click, or the one the arrow keys must end on. The "enter" case does not read it,
    // since it takes the row that is current from the start.
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArrayList>("expected"); // @P the path, @U its URL

    QTest::addRow("default with Enter") << "enter" << 0 << QByteArrayList{"--app=bravo", "@P"};
    QTest::addRow("click and Öffnen") << "button" << 1 << QByteArrayList{"--app=alpha", "@P"};
    // Echo is the entry with %u in its command, so it gets a URL where the others get the path.
    QTest::addRow("double-click") << "double-click" << 3 << QByteArrayList{"--app=echo", "@U"};
    QTest::addRow("arrow keys and Enter") << "keys" << 4 << QByteArrayList{"--app=zulu", "@P"};
}

void tst_ProgramChooser::chooseAndOpen()
{
    QFETCH(QString, how);
    QFETCH(int, row);
    QFETCH(QByteArrayList, expected);
    // Slashes stay, other special bytes are encoded: the file name becomes
    // Datei%20%22x%22%20%C3%BC.xml in the URL.
    for (QByteArray& arg : expected) {
        if (arg == "@P")
            arg = path_;
        else if (arg == "@U")
            arg = "file://" + path_.toPercentEncoding("/");
    }

    const std::unique_ptr<ProgramChooser> chooser = makeChooser();
    QVERIFY(QTest::qWaitForWindowActive(chooser.get()));
    QListWidget* programs = list(*chooser);
    if (how == QLatin1String("enter")) {
        // Sent to the list and not to the button, so the list itself has to pass Return on as a
        // choice.
        QTest::keyClick(programs, Qt::Key_Return);
    } else if (how == QLatin1String("button")) {
        clickRow(programs, row);
        QTest::mouseClick(button(*chooser, QStringLiteral("Öffnen")), Qt::LeftButton);
    } else if (how == QLatin1String("double-click")) {
        doubleClickRow(programs, row);
    } else {
        programs->setFocus();
        // Down from Bravo: Alpha, then past the header to Echo, then Zulu.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(programs, Qt::Key_Down);
        // Three steps from row 0 reach row 4 only if row 2 is skipped; otherwise they would end on
        // row 3.
        QCOMPARE(programs->currentRow(), row);
        QTest::keyClick(programs, Qt::Key_Return);
    }

    // The program runs on its own and writes the record some time after the dialog has closed, so
    // the test polls for it.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folders_.recordFile()), 20000);
    QCOMPARE(support::recordedArgs(folders_.recordFile()), expected);
    QCOMPARE(chooser->result(), int(QDialog::Accepted));
    QVERIFY(!chooser->isVisible());
}

void tst_ProgramChooser::headerIsNoChoice()
{
    const std::unique_ptr<ProgramChooser> chooser = makeChooser();
    QVERIFY(QTest::qWaitForWindowActive(chooser.get()));
    QListWidget* programs = list(*chooser);
    // Row 0 was current before and must remain so, since the heading can neither take the
    // selection nor clear it.
    clickRow(programs, 2);
    QCOMPARE(programs->currentRow(), 0);
    // A double click here must not open the program that is still current, Bravo.
    doubleClickRow(programs, 2);
    QCOMPARE(programs->currentRow(), 0);
    // The visible window is what tells an open dialog from a cancelled one, as the result is the
    // same for both.
    QVERIFY(chooser->isVisible());
    QCOMPARE(chooser->result(), int(QDialog::Rejected)); // still the initial result
}

void tst_ProgramChooser::cancel_data()
{
    QTest::addColumn<bool>("escapeKey");
    QTest::addRow("Abbrechen") << false;
    QTest::addRow("Escape") << true;
}

void tst_ProgramChooser::cancel()
{
    QFETCH(bool, escapeKey);

    const std::unique_ptr<ProgramChooser> chooser = makeChooser();
    QVERIFY(QTest::qWaitForWindowActive(chooser.get()));
    if (escapeKey)
        QTest::keyClick(list(*chooser), Qt::Key_Escape);
    else
        QTest::mouseClick(button(*chooser, QStringLiteral("Abbrechen")), Qt::LeftButton);
    // Checked without waiting: the key or click is handled before the call that sends it returns.
    QVERIFY(!chooser->isVisible());
    QCOMPARE(chooser->result(), int(QDialog::Rejected));
}

void tst_ProgramChooser::startFailureKeepsDialogOpen()
{
    // A program that vanishes between listing and starting.
    const QString program = folders_.binDir() + QLatin1String("/vanishing");
    QVERIFY(support::writeFile(program, "#!/bin/sh\n", 0755));
    const QString desktopFile = folders_.appDir(1) + QLatin1String("/vanishing.desktop");
    QVERIFY(support::writeFile(desktopFile,
                               support::desktopEntry("Vanishing", "vanishing %f", "MimeType=application/xml;\n")));
    // The order matters: the chooser takes its list while program and entry still exist, and only
    // then do both go. Deleting them before the first check below also keeps the entry out of
    // later tests if that check ends this one early.
    const std::unique_ptr<ProgramChooser> chooser = makeChooser();
    QFile::remove(program);
    QFile::remove(desktopFile);
    QVERIFY(QTest::qWaitForWindowActive(chooser.get()));

    // Declared before the hook that refers to it, so it outlives the hook. Each message adds two
    // strings, its text and its caption, so a second message would make four and fail the
    // comparison.
    QStringList boxes;
    const platform::ScopedRestore hook(
        widgets::errorBoxHook(), [&boxes](const QString& text, const QString& caption) { boxes << text << caption; });
    QListWidget* programs = list(*chooser);
    // Vanishing declares the XML type, so it sorts behind Bravo and Alpha and pushes the heading
    // from row 2 to row 3.
    QCOMPARE(programs->item(2)->text(), QStringLiteral("Vanishing"));
    clickRow(programs, 2);
    QTest::mouseClick(button(*chooser, QStringLiteral("Öffnen")), Qt::LeftButton);

    // No polling here: the failure must be known by the time the click returns.
    QCOMPARE(boxes, (QStringList{"„Vanishing“ konnte nicht gestartet werden.", widgets::applicationTitle()}));
    // The dialog stays, so another program can still be chosen.
    QVERIFY(chooser->isVisible());
}

void tst_ProgramChooser::terminalProgramsNeedTerminal_data()
{
    QTest::addColumn<bool>("terminalInstalled");
    QTest::addColumn<QStringList>("listed");

    // Both programs declare the type and no others exist in this fixture, so there is no heading
    // in either list.
    QTest::addRow("terminal installed") << true << QStringList{"Texteditor", "Vi"};
    QTest::addRow("no terminal") << false << QStringList{"Texteditor"};
}

// Searched for programs: the fixture's bin folder only, so that a terminal
// installed on the machine does not count.
void tst_ProgramChooser::terminalProgramsNeedTerminal()
{
    QFETCH(bool, terminalInstalled);
    QFETCH(QStringList, listed);

    // A fixture of its own, because the entries of the shared one would be listed as well.
    support::XdgFolders folders;
    const QByteArray rec = QFile::encodeName(folders.recorder());
    QVERIFY(support::writeFile(folders.appDir(1) + "/vi.desktop",
                               support::desktopEntry("Vi", rec + " %f", "Terminal=true\nMimeType=application/xml;\n")));
    QVERIFY(support::writeFile(folders.appDir(1) + "/editor.desktop",
                               support::desktopEntry("Texteditor", rec + " %f", "MimeType=application/xml;\n")));
    // The recorder under this name is enough to count as a terminal; here it is only looked for,
    // not run.
    if (terminalInstalled)
        QVERIFY(QFile::link(folders.recorder(), folders.binDir() + "/x-terminal-emulator"));
    desktop::XdgEnvironment env = folders.environment();
    env.searchPath = QStringList{folders.binDir()};

    // Taken by name, so no file is examined; path_ only gives the dialog a file to speak of.
    const QMimeType type = QMimeDatabase().mimeTypeForName(QStringLiteral("application/xml"));
    ProgramChooser chooser(path_, desktop::applicationsForType(type, desktop::loadApplications(env), env), env);
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    QCOMPARE(texts(list(chooser)), listed);
}

void tst_ProgramChooser::programChoiceEntryShowsModalChooser()
{
    support::ScopedEnvironment session;
    // resolveProgramChoice() takes no environment as argument, so the fixture has to be put into
    // the process itself. The session object is created first and outlives all that follows.
    folders_.applyToProcess(session);
    const desktop::ProgramChoiceEntry entry = desktop::resolveProgramChoice();
    QCOMPARE(entry.kind, desktop::ProgramChoiceKind::Chooser);
    QVERIFY(entry.proc);

    QWidget window;
    window.show();
    window.activateWindow();
    // The dialog is expected to take the active window as its parent, so this one must be active
    // before the call.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QStringList listed;
    QWidget* parent = nullptr;
    QTimer poll;
    // The call below blocks while the modal dialog runs, so the timer has to be going beforehand
    // and does its work from inside the dialog's event loop. It only collects values: a failed
    // check in here would leave the lambda, not the test.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* chooser = qobject_cast<ProgramChooser*>(QApplication::activeModalWidget());
        if (chooser == nullptr)
            return;
        // Stopped before the clicks, since events handled during them could fire the timer again.
        poll.stop();
        parent = chooser->parentWidget();
        QListWidget* programs = list(*chooser);
        listed = texts(programs);
        clickRow(programs, 1);
        QTest::mouseClick(button(*chooser, QStringLiteral("Öffnen")), Qt::LeftButton);
    });
    poll.start(10);
    entry.proc(path_);

    // Stays empty if the timer never met a chooser, so this also proves that the dialog appeared.
    QCOMPARE(listed, (QStringList{"Bravo", "Alpha", "Alle Programme", "Echo", "Zulu"}));
    QCOMPARE(parent, &window);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folders_.recordFile()), 20000);
    QCOMPARE(support::recordedArgs(folders_.recordFile()), (QByteArrayList{"--app=alpha", path_}));
}

void tst_ProgramChooser::hookTakesProgramChoice()
{
    support::ScopedEnvironment session;
    folders_.applyToProcess(session);
    const desktop::ProgramChoiceEntry entry = desktop::resolveProgramChoice();
    QVERIFY(entry.proc);

    // Collects mode and path of each call; comparing the whole list shows that there was exactly
    // one.
    QList<QPair<desktop::OpenMode, QByteArray>> calls;
    const platform::ScopedRestore hook(desktop::shellOpenHook(),
                                       [&calls](desktop::OpenMode mode, const QByteArray& path) {
                                           calls.append({mode, path});
                                       });
    // Returns at once: with the hook set no dialog runs.
    entry.proc(path_);
    QCOMPARE(calls, (QList<QPair<desktop::OpenMode, QByteArray>>{{desktop::OpenMode::ProgramChoice, path_}}));
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

// Creates a QApplication, which the widgets need. The moc include below is required because the
// class with Q_OBJECT is defined in a source file.
QTEST_MAIN(tst_ProgramChooser)
#include "tst_ProgramChooser.moc"
