// A double-click in the result grid, or Return on a listed row, hands
// FolderPrefix and the current row's raw name to the desktop, in the mode the
// radio buttons select.

#include "platform/core/Folders.h"
#include "support/WindowFixtures.h"

#ifdef _WIN32
#include "platform/desktop/ShellCalls_win32.h"

#include <shellapi.h>
#endif

#include <QApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>

using namespace support;

namespace {

using Call = QPair<platform::OpenMode, QByteArray>;

// Records what the desktop would have been asked to open.
struct Desktop {
    QList<Call> calls;
    static inline Desktop* self = nullptr;
#ifdef _WIN32
    // The default program: the very ShellExecuteA call, with its owner
    // window and the rest of its arguments.
    struct Execute {
        HWND owner;
        std::string operation;
        bool noParameters;
        bool noDirectory;
        int show;
    };
    QList<Execute> executes;
    const platform::ScopedRestore<platform::win32::ShellExecuteProc> execute{
        platform::win32::shellExecuteCall(),
        [](HWND owner, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT show) {
            self->calls << Call(platform::OpenMode::Default, QByteArray(file));
            self->executes << Execute{owner, operation, parameters == nullptr, directory == nullptr, show};
            // What ShellExecuteA gives for "no program is associated"; not examined.
            return reinterpret_cast<HINSTANCE>(SE_ERR_NOASSOC);
        }};
#else
    const platform::ScopedRestore<platform::ShellOpenHook> hook{
        platform::shellOpenHook(), [this](platform::OpenMode m, const QByteArray& p) { calls << Call(m, p); }};
#endif
    // The program choice resolved at start-up depends on the machine; here
    // it is one whose calls are recorded the same way.
    const platform::ScopedRestore<platform::OpenAsFunction> proc{
        OpenAsProc, [](const QByteArray& p) { self->calls << Call(platform::OpenMode::ProgramChoice, p); }};
    Desktop()
    {
        self = this;
    }
    ~Desktop()
    {
        self = nullptr;
    }
};

#ifdef _WIN32
// Active, so that the shell's owner window is this one.
void showActive(TForm1& form)
{
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
}
#endif

QPoint rowCentre(TForm1& form, int row)
{
    return form.StringGrid1->visualRect(form.StringGrid1->model()->index(row - 1, 0)).center();
}

void dblClickRow(TForm1& form, int row, Qt::KeyboardModifiers mods = {})
{
    QTest::mouseDClick(form.StringGrid1->viewport(), Qt::LeftButton, mods, rowCentre(form, row));
}

} // namespace

class tst_OpenFile : public QObject {
    Q_OBJECT
private slots:
    void init() { StopRequested = SearchFinished = SearchRunning = false; }

    void whichRowOpens();
    void modeFollowsRadioButtons();
    void emptyResultHandsOverFolder();
    void enterOpensTheCurrentRow();
#ifdef _WIN32
    void defaultProgramThroughShellExecute();
    void driveRootHasTwoBackslashes();
#else
    void rootFolderHasOneSlash();
#endif
    void nonUtf8NameBytesExact();
    void noProgramChoiceAvailable();
};

// A data row opens itself; the header, the area below the rows and a
// Shift double-click open the row that was current before.
void tst_OpenFile::whichRowOpens()
{
    Session s;
    for (const QByteArray name : {"a.xml", "b.xml", "c.xml"})
        s.file(name, "abc");
    const QList<QByteArray> order = directoryOrder(s.folder);
    TForm1& form = s.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Edit1->setText(QStringLiteral("abc"));
    QCOMPARE(form.StringGrid1->row(), 1);
    Desktop desktop;

    dblClickRow(form, 2);
    QTest::mouseDClick(form.StringGrid1->horizontalHeader()->viewport(), Qt::LeftButton, {},
                       form.StringGrid1->horizontalHeader()->rect().center());
    const QPoint below(20, form.StringGrid1->viewport()->height() - 5);
    QVERIFY(!form.StringGrid1->indexAt(below).isValid());
    QTest::mouseDClick(form.StringGrid1->viewport(), Qt::LeftButton, {}, below);
    dblClickRow(form, 3, Qt::ShiftModifier);
    dblClickRow(form, 3);

    const QByteArray prefix = s.prefix();
    const auto def = platform::OpenMode::Default;
    QCOMPARE(desktop.calls,
             (QList<Call>{{def, prefix + order[1]},
                          {def, prefix + order[1]},
                          {def, prefix + order[1]},
                          {def, prefix + order[1]},
                          {def, prefix + order[2]}}));
    QCOMPARE(form.StringGrid1->row(), 3);
    // Nothing else changed.
    QCOMPARE(rows(form), order);
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
}

void tst_OpenFile::modeFollowsRadioButtons()
{
    Session s;
    s.file("a.xml", "abc");
    TForm1& form = s.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Edit1->setText(QStringLiteral("abc"));
    Desktop desktop;

    dblClickRow(form, 1);
    QTest::mouseClick(form.RadioButton2, Qt::LeftButton);
    QVERIFY(!form.RadioButton1->isChecked());
    dblClickRow(form, 1);
    QTest::mouseClick(form.RadioButton1, Qt::LeftButton);
    dblClickRow(form, 1);

    const QByteArray path = s.path("a.xml");
    QCOMPARE(desktop.calls,
             (QList<Call>{{platform::OpenMode::Default, path},
                          {platform::OpenMode::ProgramChoice, path},
                          {platform::OpenMode::Default, path}}));
}

void tst_OpenFile::emptyResultHandsOverFolder()
{
    Session s;
    TForm1& form = s.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Edit1->setText(QStringLiteral("abc"));
    Desktop desktop;
    dblClickRow(form, 1);
    form.RadioButton2->setChecked(true);
    dblClickRow(form, 1);
    QCOMPARE(desktop.calls,
             (QList<Call>{{platform::OpenMode::Default, s.prefix()}, {platform::OpenMode::ProgramChoice, s.prefix()}}));
}

// The keyboard's way to a double-click: the arrow keys choose the row, Return
// or Enter opens it in the mode the radio buttons select; on the empty row of
// a search without result they open nothing. Esc still cancels.
void tst_OpenFile::enterOpensTheCurrentRow()
{
    Session s;
    for (const QByteArray name : {"a.xml", "b.xml", "c.xml"})
        s.file(name, "abc");
    const QList<QByteArray> order = directoryOrder(s.folder);
    TForm1& form = s.start();
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.Edit1->setText(QStringLiteral("abc"));
    Desktop desktop;

    form.StringGrid1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form.StringGrid1, Qt::Key_Down);
    QTest::keyClick(form.StringGrid1, Qt::Key_Return);
    form.RadioButton2->setChecked(true);
    QTest::keyClick(form.StringGrid1, Qt::Key_Enter, Qt::KeypadModifier);
    form.Edit1->setText(QStringLiteral("abcd"));
    QCOMPARE(rows(form), QList<QByteArray>{});
    QTest::keyClick(form.StringGrid1, Qt::Key_Return);
    form.RadioButton1->setChecked(true);
    QTest::keyClick(form.StringGrid1, Qt::Key_Return);

    const QByteArray path = s.prefix() + order[1];
    QCOMPARE(desktop.calls,
             (QList<Call>{{platform::OpenMode::Default, path}, {platform::OpenMode::ProgramChoice, path}}));
    QCOMPARE(QApplication::focusWidget(), form.StringGrid1);
    // Esc still reaches the cancel button from the grid.
    QSignalSpy cancels(form.BitBtn1, &QPushButton::clicked);
    QTest::keyClick(form.StringGrid1, Qt::Key_Escape);
    QCOMPARE(cancels.size(), 1);
}

#ifdef _WIN32
// ShellExecuteA(window, "open", path, nullptr, nullptr, SW_SHOWNORMAL), the
// window being the one the file was chosen in.
void tst_OpenFile::defaultProgramThroughShellExecute()
{
    Session s;
    s.file("a.xml", "abc");
    TForm1& form = s.start();
    showActive(form);
    form.Edit1->setText(QStringLiteral("abc"));
    Desktop desktop;
    dblClickRow(form, 1);
    QCOMPARE(desktop.calls, (QList<Call>{{platform::OpenMode::Default, s.path("a.xml")}}));
    QCOMPARE(desktop.executes.size(), 1);
    const Desktop::Execute& call = desktop.executes.front();
    QCOMPARE(call.owner, reinterpret_cast<HWND>(form.winId()));
    QCOMPARE(call.operation, std::string("open"));
    QVERIFY(call.noParameters);
    QVERIFY(call.noDirectory);
    QCOMPARE(call.show, SW_SHOWNORMAL);
}

// At a drive's root the prefix ends in two backslashes, and the system
// takes them as one: the file is found, read and handed over by that path.
void tst_OpenFile::driveRootHasTwoBackslashes()
{
    Session s;
    const QByteArray root = QByteArray::fromStdString(platform::foldersDownTo(s.folder.toStdString()).front().path);
    const QByteArray name = "such_root_" + QByteArray::number(quint64(::GetCurrentProcessId())) + ".xml";
    if (!writeFile(root + name, "<a>Wurzel</a>"))
        QSKIP("the drive's root takes no new file here");
    struct Removed {
        QByteArray path;
        ~Removed() { ::DeleteFileA(path.constData()); }
    } removed{root + name};
    TForm1& form = s.start();
    showActive(form);
    form.DirectoryListBox1->setDirectory(root);
    form.Edit1->setText(QStringLiteral("Wurzel"));
    QCOMPARE(FolderPrefix, (root + '\\').toStdString());
    QCOMPARE(rows(form), QList<QByteArray>{name});
    Desktop desktop;
    dblClickRow(form, 1);
    form.RadioButton2->setChecked(true);
    dblClickRow(form, 1);
    const QByteArray path = root + '\\' + name;
    QCOMPARE(desktop.calls,
             (QList<Call>{{platform::OpenMode::Default, path}, {platform::OpenMode::ProgramChoice, path}}));
    QVERIFY(path.contains(":\\\\"));
    const HANDLE file =
        ::CreateFileA(path.constData(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    QVERIFY(file != INVALID_HANDLE_VALUE);
    ::CloseHandle(file);
}
#else
void tst_OpenFile::rootFolderHasOneSlash()
{
    Session s;
    TForm1& form = s.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.DirectoryListBox1->setDirectory("/");
    Desktop desktop;
    dblClickRow(form, 1);
    QCOMPARE(desktop.calls, (QList<Call>{{platform::OpenMode::Default, "/"}}));
}
#endif

void tst_OpenFile::nonUtf8NameBytesExact()
{
    Session s;
#ifdef _WIN32
    const QByteArray name("-caf\xe9 $(rm) ;&%#'.xml");
#else
    const QByteArray name("-caf\xe9 $(rm) ;&%#'\"\n.xml");
#endif
    s.file(name, "abc");
    TForm1& form = s.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Edit1->setText(QStringLiteral("abc"));
    Desktop desktop;
    dblClickRow(form, 1);
    QCOMPARE(desktop.calls, (QList<Call>{{platform::OpenMode::Default, s.path(name)}}));
}

// Without any program choice the user is told so, and the window goes on.
void tst_OpenFile::noProgramChoiceAvailable()
{
    Session s;
    s.file("a.xml", "abc");
    TForm1& form = s.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Edit1->setText(QStringLiteral("abc"));
    Desktop desktop;
    OpenAsProc = nullptr;
    form.RadioButton2->setChecked(true);
    QString shown;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        shown = box->text();
        box->accept();
    });
    dblClickRow(form, 1);
    QCOMPARE(shown, QStringLiteral("Es ist keine Programmauswahl verfügbar."));
    QVERIFY(desktop.calls.isEmpty());
    QVERIFY(form.isVisible());
}

QTEST_MAIN(tst_OpenFile)
#include "tst_OpenFile.moc"
