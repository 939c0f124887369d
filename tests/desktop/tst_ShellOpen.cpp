// Opening with the default program where there is no portal: the default
// application for the file's type from the MIME database and mimeapps.list,
// started directly with the path as one argument; the program choice for a
// type without one; the error boxes and the message.

#include "desktop/ShellOpen.h"
#include "desktop/xdg/ProgramChooser.h"
#include "platform/InOutError.h"
#include "support/DesktopFixtures.h"
#include "widgets/ErrorBox.h"

#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QtTest>

#include <unistd.h>

// Qt Test calls init() before and cleanup() after every data row, not just every test function. A
// row can therefore rely on an empty record file and on application folders that hold only what it
// writes itself. folders_ is the one thing kept for the whole run, so whatever a test puts there
// has to be removed in cleanup().
class tst_ShellOpen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void defaultProgramGetsExactName_data();
    void defaultProgramGetsExactName();
    void typeWithoutApplication_data();
    void typeWithoutApplication();
    void defaultThatCannotStart();
    void unopenableFileIsAnError_data();
    void unopenableFileIsAnError();
    void hookTakesDefaultOpen();
    void noProgramChoiceMessage();

private:
    // The name is raw bytes, so that it may hold what QString cannot represent. An empty result
    // means the file could not be written.
    QByteArray makeFile(const QByteArray& name, const QByteArray& content);
    // Opens path with the default program while answering the dialog it
    // shows: the chooser picks its first program, a message box is
    // accepted. What was shown ("chooser" with its programs, "message" with
    // its text), or nothing.
    QStringList openAnsweringDialogs(const QByteArray& path);

    support::XdgFolders folders_;
    // Lives from init() to cleanup(), hence the pointer: a plain member would last as long as the
    // test object.
    std::unique_ptr<support::ScopedEnvironment> session_;
    QByteArrayList made_;
};

void tst_ShellOpen::initTestCase()
{
    QVERIFY(folders_.isValid());
}

// Each test in the fixture's session, without a bus, so without a portal.
void tst_ShellOpen::init()
{
    session_ = std::make_unique<support::ScopedEnvironment>();
    folders_.applyToProcess(*session_);
    // Called for its effect alone, the result is dropped. It has to follow applyToProcess(), so
    // that it sees this test's session.
    desktop::resolveProgramChoice();
    // The tests take the existence of this file as the sign that the recorder has run, so one left
    // by an earlier row would pass for a start.
    QFile::remove(folders_.recordFile());
}

void tst_ShellOpen::cleanup()
{
    // Raw names, which QTemporaryDir could not remove through QString.
    for (const QByteArray& path : std::as_const(made_))
        ::unlink(path.constData());
    made_.clear();
    // A desktop entry left behind would give later rows a program they don't expect;
    // typeWithoutApplication() needs a type that nothing claims.
    for (const QString& dir : {folders_.appDir(0), folders_.appDir(1), folders_.appDir(2)}) {
        for (const QString& file : QDir(dir).entryList(QDir::Files))
            QFile::remove(dir + u'/' + file);
    }
    QFile::remove(folders_.configHome() + QLatin1String("/mimeapps.list"));
    session_.reset();
}

QByteArray tst_ShellOpen::makeFile(const QByteArray& name, const QByteArray& content)
{
    const QByteArray path = QFile::encodeName(folders_.root()) + "/files/" + name;
    // Noted before the write, so that cleanup() also removes a file whose writing failed halfway.
    made_ << path;
    return support::writeFile(path, content) ? path : QByteArray();
}

QStringList tst_ShellOpen::openAnsweringDialogs(const QByteArray& path)
{
    QStringList shown;
    // A modal dialog keeps openWithDefaultProgram() from returning, so the answer has to come from
    // a timer that fires inside the dialog's own event loop.
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* chooser = qobject_cast<desktop::ProgramChooser*>(modal)) {
            // Stopping here means that one dialog is answered per call, and that no tick can add
            // to the list a second time.
            poll.stop();
            auto* programs = chooser->findChild<QListWidget*>(QStringLiteral("programList"));
            shown << QStringLiteral("chooser");
            for (int row = 0; row < programs->count(); ++row)
                shown << programs->item(row)->text();
            // Nothing is selected first: the chooser has to come up with its first program already
            // chosen. typeWithoutApplication() confirms this through the recorded arguments.
            chooser->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            poll.stop();
            shown << QStringLiteral("message") << box->text();
            box->accept();
        }
    });
    // Started before the call, which may block. When no dialog appears, neither cast matches and
    // the list comes back empty.
    poll.start(10);
    desktop::openWithDefaultProgram(path);
    return shown;
}

void tst_ShellOpen::defaultProgramGetsExactName_data()
{
    support::addTrickyNameRows();
}

// The registered default gets exactly the listed file's name, as one
// argument, and not the decoy a script would have made of it.
void tst_ShellOpen::defaultProgramGetsExactName()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, decoy);

    QVERIFY(folders_.makeRecorderDefault());
    const QByteArray path = makeFile(name, "<a>Nadel</a>\n");
    QVERIFY(!path.isEmpty());
    // The decoy really exists, so a wrongly altered name would open a file instead of failing, and
    // the comparison of the arguments would show it.
    QVERIFY(!makeFile(decoy, "<a>Heu</a>\n").isEmpty());

    // The empty list says that neither the chooser nor a message box came up on the way.
    QCOMPARE(openAnsweringDialogs(path), QStringList());
    // The recorder is a process of its own and may finish well after the call has returned, hence
    // the wait of up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folders_.recordFile()), 20000);
    QCOMPARE(support::recordedArgs(folders_.recordFile()), QByteArrayList{path});
}

void tst_ShellOpen::typeWithoutApplication_data()
{
    QTest::addColumn<bool>("otherPrograms");
    QTest::addColumn<QStringList>("shown");

    // "Alle Programme" is a row of the list like the others. Neither entry claims the type of an
    // .xml file, so both programs come below that heading.
    QTest::addRow("the program choice opens")
        << true << QStringList{"chooser", "Alle Programme", "Bildbetrachter", "Rekorder"};
    QTest::addRow("no program at all: the message")
        << false << QStringList{"message", "Es ist keine Programmauswahl verfügbar."};
}

// As the Windows shell does for a type without an association.
void tst_ShellOpen::typeWithoutApplication()
{
    QFETCH(bool, otherPrograms);
    QFETCH(QStringList, shown);

    if (otherPrograms) {
        // Both entries run the same recorder. The extra argument --viewer tells them apart: it is
        // in the record only if the first one, Bildbetrachter, was started.
        const QByteArray rec = QFile::encodeName(folders_.recorder());
        QVERIFY(
            support::writeFile(folders_.appDir(1) + "/viewer.desktop",
                               support::desktopEntry("Bildbetrachter", rec + " --viewer %f", "MimeType=image/png;\n")));
        QVERIFY(
            support::writeFile(folders_.appDir(2) + "/rec.desktop", support::desktopEntry("Rekorder", rec + " %f")));
    }
    const QByteArray path = makeFile("typeless.xml", "<a/>\n");

    QCOMPARE(openAnsweringDialogs(path), shown);
    if (otherPrograms) {
        // The chooser's first program, picked.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folders_.recordFile()), 20000);
        QCOMPARE(support::recordedArgs(folders_.recordFile()), (QByteArrayList{"--viewer", path}));
    }
}

void tst_ShellOpen::defaultThatCannotStart()
{
    // Executable, yet no program the system can start.
    const QString broken = folders_.binDir() + QLatin1String("/broken-editor");
    // With mode 0755 the file passes a check for an executable, but it has neither a #! line nor a
    // binary header, so the failure comes only at the start itself.
    QVERIFY(support::writeFile(broken, "neither a script nor a binary\n", 0755));
    QVERIFY(support::writeFile(
        folders_.appDir(1) + "/broken.desktop",
        support::desktopEntry("Kaputt", QFile::encodeName(broken) + " %f", "MimeType=application/xml;\n")));
    const QByteArray path = makeFile("a.xml", "<a/>\n");

    QStringList boxes;
    // The hook takes the place of the error box, which is why openAnsweringDialogs() below sees no
    // dialog. Text and caption go into one list, so the comparison also fails if the box is raised
    // twice.
    const platform::ScopedRestore hook(
        widgets::errorBoxHook(), [&boxes](const QString& text, const QString& caption) { boxes << text << caption; });
    QCOMPARE(openAnsweringDialogs(path), QStringList());
    QCOMPARE(boxes, (QStringList{"„Kaputt“ konnte nicht gestartet werden.", widgets::applicationTitle()}));
}

void tst_ShellOpen::unopenableFileIsAnError_data()
{
    // Both ways to open a file have to report the same error: openWithDefaultProgram() and the
    // proc of the program choice.
    QTest::addColumn<bool>("choice");
    QTest::addRow("default program") << false;
    QTest::addRow("program choice") << true;
}

// A listed file that has gone: the error the handler adapter shows; no
// program is started for it.
void tst_ShellOpen::unopenableFileIsAnError()
{
    QFETCH(bool, choice);

    QVERIFY(folders_.makeRecorderDefault());
    const QByteArray vanished = makeFile("vanished.xml", "x");
    // Created and then removed, so that the path is well formed and its folder exists; only the
    // file is gone. The second unlink in cleanup() fails without effect.
    QVERIFY(::unlink(vanished.constData()) == 0);
    const desktop::ProgramChoiceEntry entry = desktop::resolveProgramChoice();
    // The recorder counts as a usable application and there is no portal, which gives the chooser.
    QCOMPARE(entry.kind, desktop::ProgramChoiceKind::Chooser);

    QString error;
    // If nothing is thrown, error stays empty and the comparison below fails.
    try {
        if (choice)
            entry.proc(vanished);
        else
            desktop::openWithDefaultProgram(vanished);
    } catch (const platform::EInOutError& e) {
        error = QString::fromStdString(e.message());
    }
    QCOMPARE(error, QStringLiteral("Datei nicht gefunden"));
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(!QFile::exists(folders_.recordFile()));
}

void tst_ShellOpen::hookTakesDefaultOpen()
{
    QVERIFY(folders_.makeRecorderDefault());
    // The byte 0xff is not valid UTF-8, so the comparison also shows that the hook gets the raw
    // name and not one converted through QString.
    const QByteArray path = makeFile("hooked \xff.xml", "<a/>\n");
    QList<QPair<desktop::OpenMode, QByteArray>> calls;
    {
        // The block ends the hook's life, so that the second open below goes the real way.
        const platform::ScopedRestore hook(desktop::shellOpenHook(),
                                           [&calls](desktop::OpenMode mode, const QByteArray& path) {
                                               calls.append({mode, path});
                                           });
        desktop::openWithDefaultProgram(path);
    }
    QCOMPARE(calls, (QList<QPair<desktop::OpenMode, QByteArray>>{{desktop::OpenMode::Default, path}}));
    QVERIFY(!QFile::exists(folders_.recordFile()));

    // The same path without the hook does start the recorder. So the record was absent above
    // because of the hook, not because the setup could not start anything.
    desktop::openWithDefaultProgram(path);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folders_.recordFile()), 20000);
    QCOMPARE(support::recordedArgs(folders_.recordFile()), QByteArrayList{path});
}

void tst_ShellOpen::noProgramChoiceMessage()
{
    QWidget window;
    window.show();
    window.activateWindow();
    // The message box is expected to take the active window as its parent, so the window has to be
    // active before the call.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QString text;
    QString caption;
    QWidget* parent = nullptr;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        poll.stop();
        // Everything is read before the key press: the box closes on it and may not outlive the
        // call.
        text = box->text();
        caption = box->windowTitle();
        parent = box->parentWidget();
        icon = box->icon();
        // Closes the box through its default button, as a user at the keyboard would.
        QTest::keyClick(box, Qt::Key_Return);
    });
    poll.start(10);
    desktop::showNoProgramChoice();

    QCOMPARE(text, QStringLiteral("Es ist keine Programmauswahl verfügbar."));
    QCOMPARE(caption, widgets::applicationTitle());
    QCOMPARE(parent, &window);
    QCOMPARE(icon, QMessageBox::Information);
}

QTEST_MAIN(tst_ShellOpen)
#include "tst_ShellOpen.moc"
