// A double-click reaches the desktop for real: the default program
// registered for XML files gets exactly the listed file, also where a
// portal remembers other programs chosen; the portal on a private bus gets
// exactly its descriptor for the program choice (and inside a sandbox for
// the default program), attached to the window, also when it is slow to
// start; a listed file that has gone is an error box. Run on the offscreen
// platform and, for the portal's parent window, on X11.

#include "desktop/xdg/ProgramChooser.h"
#include "desktop/xdg/SessionBus.h"
#include "support/DesktopFixtures.h"
#include "support/PortalFixtures.h"
#include "support/WindowFixtures.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <optional>

using namespace support;

namespace {

void dblClickRow(TForm1& form, int row)
{
    const QModelIndex index = form.StringGrid1->model()->index(row - 1, 0);
    form.StringGrid1->scrollTo(index);
    QTest::mouseDClick(form.StringGrid1->viewport(), Qt::LeftButton, {}, form.StringGrid1->visualRect(index).center());
}

// Accepts our chooser whenever one comes up: it starts its first program.
// Any other modal dialog is counted and closed.
class DialogAnswers {
public:
    DialogAnswers()
    {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* chooser = qobject_cast<desktop::ProgramChooser*>(modal)) {
                ++choosers;
                chooser->accept();
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                ++others;
                box->reject();
            }
        });
        poll_.start(10);
    }

    int choosers = 0;
    int others = 0;

private:
    QTimer poll_;
};

} // namespace

class tst_OpenThroughDesktop : public QObject {
    Q_OBJECT
private slots:
    void init() { StopRequested = SearchFinished = SearchRunning = false; }

    void defaultProgramGetsListedFile_data();
    void defaultProgramGetsListedFile();
    void defaultProgramDespitePortalMemory_data();
    void defaultProgramDespitePortalMemory();
    void portalGetsListedFile_data();
    void portalGetsListedFile();
    void slowPortal_data();
    void slowPortal();
    void vanishedFile_data();
    void vanishedFile();
};

void tst_OpenThroughDesktop::defaultProgramGetsListedFile_data()
{
    addTrickyNameRows();
}

// No portal: the default program is started directly, with the listed
// name as one argument, never the decoy a script would have made of it.
void tst_OpenThroughDesktop::defaultProgramGetsListedFile()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, decoy);

    XdgFolders folders;
    QVERIFY(folders.makeRecorderDefault());
    ScopedEnvironment env;
    folders.applyToProcess(env);
    Session s;
    s.file(name, "<a>Nadel</a>\n");
    s.file(decoy, "<a>Heu</a>\n");
    TForm1& form = searchShown(s, QStringLiteral("Nadel"));
    QCOMPARE(rows(form), QList<QByteArray>{name});
    QCOMPARE(ShellLibrary, desktop::ProgramChoiceKind::Chooser);
    QVERIFY(form.RadioButton1->isChecked());

    const DialogAnswers dialogs;
    dblClickRow(form, 1);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folders.recordFile()), portalWaitMs);
    QCOMPARE(recordedArgs(folders.recordFile()), QByteArrayList{s.path(name)});
    QCOMPARE(dialogs.choosers + dialogs.others, 0);
}

void tst_OpenThroughDesktop::defaultProgramDespitePortalMemory_data()
{
    QTest::addColumn<bool>("sandbox");
    // Per double-click, in the order of the buttons checked (first button,
    // program choice, first, choice, choice, first): who opened the file.
    QTest::addColumn<QStringList>("openers");
    // The portal's OpenFile calls: whether it was asked to ask, and what it did.
    QTest::addColumn<QStringList>("portal");

    const QString def = QStringLiteral("default");
    const QString rival = QStringLiteral("rival");
    QTest::addRow("outside a sandbox: the default, before and after choices")
        << false << QStringList{def, rival, def, rival, rival, def}
        << QStringList{"ask dialog", "ask dialog", "ask dialog"};
    // Where the portal is the one way, its memory holds: its dialog until
    // the same program was chosen three times, then that program.
    QTest::addRow("inside a Snap: the portal, by its memory")
        << true << QStringList{rival, rival, rival, rival, rival, rival}
        << QStringList{"no-ask dialog", "ask dialog", "no-ask dialog", "ask dialog", "ask dialog", "no-ask opened"};
}

// The portal remembers the programs chosen in its dialog, as the real one
// does. The first button opens with the default program that mimeapps.list
// names, whatever was chosen with the second; in the program choice the
// user picks the rival in the portal's dialog each time.
void tst_OpenThroughDesktop::defaultProgramDespitePortalMemory()
{
    QFETCH(bool, sandbox);
    QFETCH(QStringList, openers);
    QFETCH(QStringList, portal);

    XdgFolders folders;
    QVERIFY(folders.makeRecorderDefault());
    ScopedEnvironment env;
    folders.applyToProcess(env);
    if (sandbox)
        enterSnap(env);
    PortalSession fake(PortalSession::Portal::Remembering);
    QVERIFY2(fake.isReady(), "no private bus with the fake portal");
    QVERIFY(fake.pickInDialog("aaa-rival.desktop"));
    Session s;
    s.file("a.xml", "<a>Nadel</a>\n");
    TForm1& form = searchShown(s, QStringLiteral("Nadel"));
    QCOMPARE(rows(form), QList<QByteArray>{"a.xml"});
    QCOMPARE(ShellLibrary, desktop::ProgramChoiceKind::Portal);

    const QList<bool> choices{false, true, false, true, true, false};
    QCOMPARE(openers.size(), choices.size());
    const DialogAnswers dialogs;
    for (qsizetype i = 0; i < choices.size(); ++i) {
        QTest::mouseClick(choices[i] ? form.RadioButton2 : form.RadioButton1, Qt::LeftButton);
        QFile::remove(folders.recordFile());
        dblClickRow(form, 1);
        QTRY_VERIFY2_WITH_TIMEOUT(QFile::exists(folders.recordFile()),
                                  qPrintable(QStringLiteral("click %1").arg(i + 1)), portalWaitMs);
        const QByteArrayList expected = openers[i] == QLatin1String("rival")
            ? QByteArrayList{"--rival", s.path("a.xml")}
            : QByteArrayList{s.path("a.xml")};
        QCOMPARE(recordedArgs(folders.recordFile()), expected);
    }
    const QByteArrayList lines = fake.lines();
    const QByteArrayList decisions = fake.decisions();
    QCOMPARE(decisions.size(), lines.size());
    QStringList calls;
    for (qsizetype i = 0; i < lines.size(); ++i)
        calls << (lines[i].contains("\task=bool:true") ? QStringLiteral("ask ") : QStringLiteral("no-ask "))
                + QString::fromLatin1(decisions[i]);
    QCOMPARE(calls, portal);
    QCOMPARE(dialogs.choosers + dialogs.others, 0);
}

void tst_OpenThroughDesktop::portalGetsListedFile_data()
{
    QTest::addColumn<bool>("choice");
    QTest::addRow("default program, inside a sandbox") << false;
    QTest::addRow("program choice") << true;
}

// The portal gets the listed file's descriptor (the file's device and
// inode), opens it with the default program without asking (inside a
// sandbox) or asks which program, and attaches its dialog to the window:
// "x11:<window id>" on X11.
void tst_OpenThroughDesktop::portalGetsListedFile()
{
    QFETCH(bool, choice);

    ScopedEnvironment env;
    if (!choice)
        enterSnap(env);
    PortalSession portal;
    QVERIFY2(portal.isReady(), "no private bus with the fake portal");
    Session s;
    const QByteArray name("x\\tz.xml");
    s.file(name, "<a>Nadel</a>\n");
    s.file("x\tz.xml", "<a>Heu</a>\n");
    TForm1& form = searchShown(s, QStringLiteral("Nadel"));
    QCOMPARE(rows(form), QList<QByteArray>{name});
    QCOMPARE(ShellLibrary, desktop::ProgramChoiceKind::Portal);
    if (choice)
        QTest::mouseClick(form.RadioButton2, Qt::LeftButton);

    const DialogAnswers dialogs;
    dblClickRow(form, 1);
    QTRY_COMPARE_WITH_TIMEOUT(portal.lines().size(), 1, portalWaitMs);
    QCOMPARE(portal.lines(), QByteArrayList{expectedLine(s.path(name), choice, expectedParent(&form))});
    QCOMPARE(dialogs.choosers + dialogs.others, 0);
}

void tst_OpenThroughDesktop::slowPortal_data()
{
    QTest::addColumn<bool>("choice");
    QTest::addRow("default program, inside a sandbox") << false;
    QTest::addRow("program choice") << true;
}

// A portal started on demand that takes its time: the window is shown
// before it has answered, and a double-click before the answer waits for
// it and ends in exactly one OpenFile call, with no dialog of ours.
void tst_OpenThroughDesktop::slowPortal()
{
    QFETCH(bool, choice);

    ScopedEnvironment env;
    if (!choice)
        enterSnap(env);
    PortalSession portal(PortalSession::Portal::Gated);
    QVERIFY2(portal.isReady(), "no private bus with the fake portal");
    Session s;
    s.file("a.xml", "<a>Nadel</a>\n");
    TForm1& form = searchShown(s, QStringLiteral("Nadel"));
    // The portal cannot answer before its gate opens, which only the wait below does.
    QVERIFY(!portal.serving());
    QCOMPARE(ShellLibrary, desktop::ProgramChoiceKind::Portal);
    QVERIFY(OpenAsProc);
    if (choice)
        QTest::mouseClick(form.RadioButton2, Qt::LeftButton);

    bool waited = false;
    QTimer gatekeeper;
    connect(&gatekeeper, &QTimer::timeout, this, [&] {
        // The busy cursor is up while the double-click waits for the answer.
        if (!waited && QApplication::overrideCursor() != nullptr) {
            waited = true;
            portal.openGate();
        }
    });
    gatekeeper.start(10);
    const DialogAnswers dialogs;
    dblClickRow(form, 1);
    gatekeeper.stop();

    QVERIFY(waited);
    QVERIFY(portal.serving());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(portal.lines().size(), 1, portalWaitMs);
    QCOMPARE(portal.lines(), QByteArrayList{expectedLine(s.path("a.xml"), choice, expectedParent(&form))});
    QCOMPARE(dialogs.choosers + dialogs.others, 0);
}

void tst_OpenThroughDesktop::vanishedFile_data()
{
    QTest::addColumn<bool>("withPortal");
    QTest::addColumn<bool>("choice");

    QTest::addRow("portal, default program") << true << false;
    QTest::addRow("portal, program choice") << true << true;
    QTest::addRow("no portal, default program") << false << false;
    QTest::addRow("no portal, program choice") << false << true;
}

// A listed file that has gone since the search: the standard error box,
// nothing is opened for it, and the window goes on.
void tst_OpenThroughDesktop::vanishedFile()
{
    QFETCH(bool, withPortal);
    QFETCH(bool, choice);

    XdgFolders folders;
    QVERIFY(folders.makeRecorderDefault());
    ScopedEnvironment env;
    folders.applyToProcess(env);
    std::optional<PortalSession> portal;
    if (withPortal) {
        portal.emplace();
        QVERIFY2(portal->isReady(), "no private bus with the fake portal");
    }
    Session s;
    s.file("weg.xml", "<a>Nadel</a>\n");
    s.file("da.xml", "<a>Nadel</a>\n");
    TForm1& form = searchShown(s, QStringLiteral("Nadel"));
    const QList<QByteArray> listed = rows(form);
    QCOMPARE(listed.size(), 2);
    QVERIFY(::unlink(s.path("weg.xml").constData()) == 0);
    if (choice)
        QTest::mouseClick(form.RadioButton2, Qt::LeftButton);

    ErrorBoxes boxes;
    const DialogAnswers dialogs;
    dblClickRow(form, int(listed.indexOf("weg.xml")) + 1);
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("Datei nicht gefunden.")});
    QCOMPARE(dialogs.choosers + dialogs.others, 0);

    dblClickRow(form, int(listed.indexOf("da.xml")) + 1);
    if (withPortal && choice) {
        QTRY_COMPARE_WITH_TIMEOUT(portal->lines().size(), 1, portalWaitMs);
        QCOMPARE(portal->lines(), QByteArrayList{expectedLine(s.path("da.xml"), choice, expectedParent(&form))});
    } else {
        // The default program, or our chooser, which lists it first and is accepted.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folders.recordFile()), portalWaitMs);
        QCOMPARE(recordedArgs(folders.recordFile()), QByteArrayList{s.path("da.xml")});
        QCOMPARE(dialogs.choosers, choice ? 1 : 0);
        if (portal)
            QCOMPARE(portal->lines(), QByteArrayList());
    }
    QCOMPARE(boxes.texts.size(), 1);
    QCOMPARE(rows(form), listed);
    QVERIFY(form.isVisible());
}

int main(int argc, char** argv)
{
    if (isFakePortalCall(argc, argv))
        return runFakePortal(argc, argv);
    // As the program does: on X11, Qt's accessibility bridge asks for the session bus.
    desktop::preventBusAutolaunch();
    QApplication app(argc, argv);
    tst_OpenThroughDesktop test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_OpenThroughDesktop.moc"
