// A double-click in the result grid, or Return on a listed row, hands
// FolderPrefix and the current row's name, as the system holds it, to the
// desktop, in the mode the radio buttons select.

#include "platform/Folders.h"
#include "support/DesktopCalls.h"
#include "support/WindowFixtures.h"

#include <QApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>

using namespace support;
using widgets::NativeText;

namespace {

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
    void namesNoCodePageHolds();
#ifdef _WIN32
    void deepFolderThroughTheFolderList();
#endif
    void noProgramChoiceAvailable();
};

// A data row opens itself; the header, the area below the rows and a
// Shift double-click open the row that was current before.
void tst_OpenFile::whichRowOpens()
{
    Session s;
    for (const NativeText name : {"a.xml", "b.xml", "c.xml"})
        s.file(name, "abc");
    const QList<NativeText> order = nameOrder(s.folder);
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

    const NativeText prefix = s.prefix();
    const auto def = desktop::OpenMode::Default;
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

    const NativeText path = s.path("a.xml");
    QCOMPARE(desktop.calls,
             (QList<Call>{{desktop::OpenMode::Default, path},
                          {desktop::OpenMode::ProgramChoice, path},
                          {desktop::OpenMode::Default, path}}));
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
             (QList<Call>{{desktop::OpenMode::Default, s.prefix()}, {desktop::OpenMode::ProgramChoice, s.prefix()}}));
}

// The keyboard's way to a double-click: the arrow keys choose the row, Return
// or Enter opens it in the mode the radio buttons select; on the empty row of
// a search without result they open nothing. Esc still cancels.
void tst_OpenFile::enterOpensTheCurrentRow()
{
    Session s;
    for (const char* name : {"a.xml", "b.xml", "c.xml"})
        s.file(name, "abc");
    const QList<NativeText> order = nameOrder(s.folder);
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
    QCOMPARE(rows(form), QList<NativeText>{});
    QTest::keyClick(form.StringGrid1, Qt::Key_Return);
    form.RadioButton1->setChecked(true);
    QTest::keyClick(form.StringGrid1, Qt::Key_Return);

    const NativeText path = s.prefix() + order[1];
    QCOMPARE(desktop.calls,
             (QList<Call>{{desktop::OpenMode::Default, path}, {desktop::OpenMode::ProgramChoice, path}}));
    QCOMPARE(QApplication::focusWidget(), form.StringGrid1);
    // Esc still reaches the cancel button from the grid.
    QSignalSpy cancels(form.BitBtn1, &QPushButton::clicked);
    QTest::keyClick(form.StringGrid1, Qt::Key_Escape);
    QCOMPARE(cancels.size(), 1);
}

#ifdef _WIN32
// ShellExecuteW(window, "open", path, nullptr, nullptr, SW_SHOWNORMAL), the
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
    QCOMPARE(desktop.calls, (QList<Call>{{desktop::OpenMode::Default, s.path("a.xml")}}));
    QCOMPARE(desktop.executes.size(), 1);
    const Desktop::Execute& call = desktop.executes.front();
    QCOMPARE(call.owner, reinterpret_cast<HWND>(form.winId()));
    QCOMPARE(call.operation, std::wstring(L"open"));
    QVERIFY(call.noParameters);
    QVERIFY(call.noDirectory);
    QCOMPARE(call.show, SW_SHOWNORMAL);
}

// At a drive's root the prefix ends in two backslashes, and the system
// takes them as one: the file is found, read and handed over by that path.
void tst_OpenFile::driveRootHasTwoBackslashes()
{
    Session s;
    const NativeText root = widgets::toNativeText(platform::foldersDownTo(s.folder.toStdWString()).front().path);
    const NativeText name = "such_root_" + NativeText::number(quint64(::GetCurrentProcessId())) + ".xml";
    if (!writeFile(root + name, "<a>Wurzel</a>"))
        QSKIP("the drive's root takes no new file here");
    struct Removed {
        NativeText path;
        ~Removed() { ::DeleteFileW(path.toStdWString().c_str()); }
    } removed{root + name};
    TForm1& form = s.start();
    showActive(form);
    form.DirectoryListBox1->setDirectory(root);
    form.Edit1->setText(QStringLiteral("Wurzel"));
    QCOMPARE(FolderPrefix, (root + '\\').toStdWString());
    QCOMPARE(rows(form), QList<NativeText>{name});
    Desktop desktop;
    dblClickRow(form, 1);
    form.RadioButton2->setChecked(true);
    dblClickRow(form, 1);
    const NativeText path = root + '\\' + name;
    QCOMPARE(desktop.calls,
             (QList<Call>{{desktop::OpenMode::Default, path}, {desktop::OpenMode::ProgramChoice, path}}));
    QVERIFY(path.contains(":\\\\"));
    const HANDLE file =
        ::CreateFileW(path.toStdWString().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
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
    QCOMPARE(desktop.calls, (QList<Call>{{desktop::OpenMode::Default, "/"}}));
}
#endif

void tst_OpenFile::nonUtf8NameBytesExact()
{
    Session s;
#ifdef _WIN32
    const NativeText name = QStringLiteral("-caf\u00e9 \u0141\u00f3d\u017a $(rm) ;&%#'.xml");
#else
    const NativeText name("-caf\xe9 $(rm) ;&%#'\"\n.xml");
#endif
    s.file(name, "abc");
    TForm1& form = s.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Edit1->setText(QStringLiteral("abc"));
    Desktop desktop;
    dblClickRow(form, 1);
    QCOMPARE(desktop.calls, (QList<Call>{{desktop::OpenMode::Default, s.path(name)}}));
}

// Names beyond windows-1252 (Polish, Greek, Japanese, an emoji), and beside
// the Polish one the name the ANSI calls made of it: each is listed once and
// searched without an error, and a double-click on its row hands on that
// very file, in both modes.
void tst_OpenFile::namesNoCodePageHolds()
{
    Session s;
    const QStringList names = {QStringLiteral("\u0141\u00f3d\u017a.xml"), QStringLiteral("Lodz.xml"),
                               QStringLiteral("\u03a9\u03bc\u03ad\u03b3\u03b1.xml"),
                               QStringLiteral("\u65e5\u672c\u8a9e.xml"), QStringLiteral("\U0001F600 Gesicht.xml")};
    for (const QString& name : names)
        s.file(widgets::encodeName(name), "<a>Nadel " + name.toUtf8() + "</a>");
    s.file("heu.xml", "<a>Heu</a>");
    const QList<NativeText> order = nameOrder(s.folder);
    QList<NativeText> expected;
    for (const NativeText& name : order)
        if (name != "heu.xml")
            expected << name;
    QCOMPARE(expected.size(), names.size());
    ErrorBoxes boxes;
    OpenRecorder opens;
    TForm1& form = s.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Edit1->setText(QStringLiteral("Nadel"));

    QCOMPARE(rows(form), expected);
    QVERIFY(boxes.texts.isEmpty());
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
    QCOMPARE(panel(form, 2), count(int(names.size())));
    for (const NativeText& name : order)
        QCOMPARE(opens.opened().count(s.path(name)), 1);

    Desktop desktop;
    QList<Call> handed;
    for (int row = 1; row <= expected.size(); ++row) {
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.RadioButton1->setChecked(true);
        dblClickRow(form, row);
        form.RadioButton2->setChecked(true);
        dblClickRow(form, row);
        const NativeText path = s.path(expected[row - 1]);
        handed << Call(desktop::OpenMode::Default, path) << Call(desktop::OpenMode::ProgramChoice, path);
    }
    QCOMPARE(desktop.calls, handed);
}

#ifdef _WIN32
// A folder more than 300 characters deep, reached level by level through the
// folder list: its files are searched, and the shell gets the found file's
// extended path, the only one that names it.
void tst_OpenFile::deepFolderThroughTheFolderList()
{
    Session s;
    const std::vector<std::wstring> levels = makeDeepFolders(s.folder.toStdWString(), 300);
    QVERIFY(!levels.empty());
    const NativeText deepest = QString::fromStdWString(levels.back());
    QVERIFY(deepest.size() > 300);
    QVERIFY(writeFile(deepest + "\\tief \u0141\u00f3d\u017a.xml", "<a>Nadel</a>"));
    QVERIFY(writeFile(deepest + "\\flach.xml", "<a>Heu</a>"));
    ErrorBoxes boxes;
    TForm1& form = s.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Edit1->setText(QStringLiteral("Nadel"));

    for (const std::wstring& level : levels) {
        const NativeText path = QString::fromStdWString(level);
        QListWidgetItem* item = nullptr;
        for (int i = 0; i < form.DirectoryListBox1->count() && item == nullptr; ++i)
            if (form.DirectoryListBox1->item(i)->data(widgets::DirectoryListBox::PathRole).toString() == path)
                item = form.DirectoryListBox1->item(i);
        QVERIFY2(item, qPrintable(path));
        form.DirectoryListBox1->scrollToItem(item);
        QTest::mouseDClick(form.DirectoryListBox1->viewport(), Qt::LeftButton, {},
                           form.DirectoryListBox1->visualItemRect(item).center());
        QCOMPARE(form.DirectoryListBox1->directory(), path);
        QCOMPARE(FolderPrefix, level + L'\\');
    }
    QCOMPARE(rows(form), QList<NativeText>{QStringLiteral("tief \u0141\u00f3d\u017a.xml")});
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
    QVERIFY(boxes.texts.isEmpty());

    Desktop desktop;
    dblClickRow(form, 1);
    form.RadioButton2->setChecked(true);
    dblClickRow(form, 1);
    // The program choice here is the test's recorder; shell32's entry gets
    // the extended path as ShellExecuteW does (tst_ShellCalls_win32).
    const NativeText file = deepest + "\\tief \u0141\u00f3d\u017a.xml";
    QCOMPARE(desktop.calls,
             (QList<Call>{{desktop::OpenMode::Default, "\\\\?\\" + file}, {desktop::OpenMode::ProgramChoice, file}}));
}
#endif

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
