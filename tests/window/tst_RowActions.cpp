// What a listed row offers besides the double-click: its own menu (a
// right-click, the menu key or Shift+F10) with "Öffnen", "Öffnen mit …",
// "Im Ordner anzeigen" and "Pfad kopieren", each reached with the keyboard
// alone; Ctrl+C; and the file's data for the clipboard and a drag, exact for
// names no shell and no code page would keep.

#include "desktop/FileTransfer.h"
#include "support/DesktopCalls.h"
#include "support/WindowFixtures.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

using namespace support;
using widgets::NativeText;

namespace {

QPoint rowCentre(TForm1& form, int row)
{
    return form.StringGrid1->visualRect(form.StringGrid1->model()->index(row - 1, 0)).center();
}

void rightClick(QWidget* widget, const QPoint& at)
{
    QTest::mouseClick(widget, Qt::RightButton, {}, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
}

// The ways to ask for the current row's menu from the keyboard. The menu
// key as the platform sends it on X11 and Windows (a context-menu event of
// the keyboard, the grid having the focus), and as a key where it does not.
enum class Ask { MenuKeyEvent, MenuKey, ShiftF10 };

void askByKeyboard(TForm1& form, Ask ask)
{
    switch (ask) {
    case Ask::MenuKeyEvent: {
        QContextMenuEvent event(QContextMenuEvent::Keyboard, {}, {});
        QApplication::sendEvent(form.StringGrid1, &event);
        break;
    }
    case Ask::MenuKey:
        QTest::keyClick(form.StringGrid1, Qt::Key_Menu);
        break;
    case Ask::ShiftF10:
        QTest::keyClick(form.StringGrid1, Qt::Key_F10, Qt::ShiftModifier);
        break;
    }
}

QMenu* openMenu()
{
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// A key in the open menu, with the text a keyboard gives it (which the
// menu's letters are matched against).
void press(QMenu* menu, Qt::Key key)
{
    static const QMap<int, QString> texts{{Qt::Key_Odiaeresis, QStringLiteral("ö")},
                                          {Qt::Key_M, QStringLiteral("m")},
                                          {Qt::Key_O, QStringLiteral("o")},
                                          {Qt::Key_K, QStringLiteral("k")}};
    QTest::sendKeyEvent(QTest::Click, menu, key, texts.value(key), Qt::NoModifier);
}

// The window shown and active, the grid focused, "Nadel" found in the
// given files.
TForm1& searched(Session& s, const QList<NativeText>& names)
{
    for (const NativeText& name : names)
        s.file(name, "<a>Nadel</a>\n");
    TForm1& form = searchShown(s, QStringLiteral("Nadel"));
    form.StringGrid1->setFocus(Qt::TabFocusReason);
    return form;
}

// Names that a shell, a URL parser or a code page would not keep.
QList<NativeText> hostileNames()
{
#ifdef _WIN32
    return {QStringLiteral("\u0141\u00f3d\u017a $(rm) ;&%#'.xml"), QStringLiteral("\u65e5\u672c \U0001F600.xml")};
#else
    return {NativeText("-caf\xe9 $(rm) ;&%#'\"\n.xml"), NativeText("a b\\c?.xml")};
#endif
}

} // namespace

class tst_RowActions : public QObject {
    Q_OBJECT
private slots:
    void init() { StopRequested = SearchFinished = SearchRunning = false; }
    void cleanup()
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }

    void menuByMouse();
    void menuByKeyboard_data();
    void menuByKeyboard();
    void noMenuWithoutAFile();
    void itemsByKeyboard_data();
    void itemsByKeyboard();
    void noProgramChoiceAvailable();
    void copyHandsOnTheFiles();
    void fileDataExact_data();
    void fileDataExact();
    void runGoesOnWhileTheMenuIsOpen();
};

// A right-click on a row makes it the current one and the only one
// highlighted, and opens the menu where the mouse is; on a row already
// highlighted with others the highlight stays.
void tst_RowActions::menuByMouse()
{
    Session s;
    TForm1& form = searched(s, {"a.xml", "b.xml", "c.xml"});
    QCOMPARE(form.StringGrid1->rowCount(), 4);
    rightClick(form.StringGrid1->viewport(), rowCentre(form, 2));
    QMenu* menu = openMenu();
    QVERIFY(menu);
    QCOMPARE(menu, form.PopupMenu1);
    QCOMPARE(form.StringGrid1->row(), 2);
    QCOMPARE(form.StringGrid1->rowsToHandOn(), QList<int>{2});
    QVERIFY(menu->geometry().contains(form.StringGrid1->viewport()->mapToGlobal(rowCentre(form, 2)) + QPoint(1, 1)));
    QCOMPARE(menu->activeAction(), nullptr);
    menu->close();

    QTest::keyClick(form.StringGrid1, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(form.StringGrid1->rowsToHandOn(), (QList<int>{2, 3}));
    rightClick(form.StringGrid1->viewport(), rowCentre(form, 2));
    QVERIFY(openMenu());
    QCOMPARE(form.StringGrid1->row(), 2);
    QCOMPARE(form.StringGrid1->rowsToHandOn(), (QList<int>{2, 3}));

    // What a screen reader reads of it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(form.PopupMenu1);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Gefundene Datei"));
    QStringList names;
    for (int i = 0; i < accessible->childCount(); ++i)
        names << accessible->child(i)->text(QAccessible::Name);
    QCOMPARE(names,
             (QStringList{QStringLiteral("Öffnen"), QStringLiteral("Öffnen mit …"),
                          QStringLiteral("Im Ordner anzeigen"), QStringLiteral("Pfad kopieren")}));
}

void tst_RowActions::menuByKeyboard_data()
{
    QTest::addColumn<Ask>("ask");
    QTest::addRow("menu_key_as_the_platform_sends_it") << Ask::MenuKeyEvent;
    QTest::addRow("menu_key") << Ask::MenuKey;
    QTest::addRow("shift_f10") << Ask::ShiftF10;
}

// From the keyboard the menu opens below the current row, scrolled into
// view, with its first item active.
void tst_RowActions::menuByKeyboard()
{
    QFETCH(Ask, ask);
    Session s;
    QList<NativeText> names;
    for (int i = 0; i < 40; ++i)
        names << "datei" + NativeText::number(i) + ".xml";
    TForm1& form = searched(s, names);
    QCOMPARE(form.StringGrid1->rowCount(), 41);
    QTest::keyClick(form.StringGrid1, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(form.StringGrid1->row(), 40);
    form.StringGrid1->scrollToTop();
    askByKeyboard(form, ask);
    QMenu* menu = openMenu();
    QVERIFY(menu);
    QCOMPARE(menu->activeAction(), form.Oeffnen1);
    const QRect row = form.StringGrid1->visualRect(form.StringGrid1->model()->index(39, 0));
    QVERIFY(row.top() >= 0 && row.bottom() < form.StringGrid1->viewport()->height());
    // Below the row, or above it where the screen ends below.
    const int y = form.StringGrid1->viewport()->mapToGlobal(row.bottomLeft()).y();
    QVERIFY2(menu->y() == y || menu->geometry().bottom() <= y, qPrintable(QString::number(menu->y())));
    QCOMPARE(form.StringGrid1->row(), 40);
}

// The empty row of a search without result, the area below the rows and
// the header have no menu, by mouse or keyboard.
void tst_RowActions::noMenuWithoutAFile()
{
    Session s;
    TForm1& form = searched(s, {"a.xml"});
    form.Edit1->setText(QStringLiteral("Heu"));
    QCOMPARE(rows(form), QList<NativeText>{});
    form.StringGrid1->setFocus(Qt::TabFocusReason);
    rightClick(form.StringGrid1->viewport(), rowCentre(form, 1));
    QVERIFY(!openMenu());
    for (const Ask ask : {Ask::MenuKeyEvent, Ask::MenuKey, Ask::ShiftF10}) {
        askByKeyboard(form, ask);
        QVERIFY(!openMenu());
    }
    QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));
    QTest::keyClick(form.StringGrid1, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("vorher"));

    form.Edit1->setText(QStringLiteral("Nadel"));
    const QPoint below(20, form.StringGrid1->viewport()->height() - 5);
    QVERIFY(!form.StringGrid1->indexAt(below).isValid());
    rightClick(form.StringGrid1->viewport(), below);
    QVERIFY(!openMenu());
    rightClick(form.StringGrid1->horizontalHeader()->viewport(), form.StringGrid1->horizontalHeader()->rect().center());
    QVERIFY(!openMenu());
}

void tst_RowActions::itemsByKeyboard_data()
{
    QTest::addColumn<QList<int>>("keys"); // after the menu opened, Öffnen active
    QTest::addColumn<desktop::OpenMode>("mode");
    QTest::addRow("Öffnen") << QList<int>{Qt::Key_Return} << desktop::OpenMode::Default;
    QTest::addRow("Öffnen_by_its_letter") << QList<int>{Qt::Key_Odiaeresis} << desktop::OpenMode::Default;
    QTest::addRow("Öffnen_mit") << QList<int>{Qt::Key_Down, Qt::Key_Return} << desktop::OpenMode::ProgramChoice;
    QTest::addRow("Öffnen_mit_by_its_letter") << QList<int>{Qt::Key_M} << desktop::OpenMode::ProgramChoice;
    QTest::addRow("Im_Ordner_anzeigen") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}
                                        << desktop::OpenMode::InFolder;
    QTest::addRow("Im_Ordner_anzeigen_by_its_letter") << QList<int>{Qt::Key_O} << desktop::OpenMode::InFolder;
}

// Each item hands the current row's file on, "Öffnen" to the default
// program whatever the radio buttons say; the window is as it was.
void tst_RowActions::itemsByKeyboard()
{
    QFETCH(QList<int>, keys);
    QFETCH(desktop::OpenMode, mode);
    Session s;
    const QList<NativeText> names = hostileNames();
    TForm1& form = searched(s, names);
    const QList<NativeText> listed = rows(form);
    QCOMPARE(listed.size(), names.size());
    form.RadioButton2->setChecked(true);
    Desktop desktop;
    QTest::keyClick(form.StringGrid1, Qt::Key_Down);
    QTest::keyClick(form.StringGrid1, Qt::Key_F10, Qt::ShiftModifier);
    QMenu* menu = openMenu();
    QVERIFY(menu);
    for (const int key : keys)
        press(menu, Qt::Key(key));
    QTRY_VERIFY(!openMenu());
    QCOMPARE(desktop.calls, (QList<Call>{{mode, s.path(listed[1])}}));
    QCOMPARE(form.StringGrid1->row(), 2);
    QVERIFY(form.RadioButton2->isChecked());
    QCOMPARE(rows(form), listed);
}

// As the double-click in program-choice mode: the user is told, nothing
// else happens.
void tst_RowActions::noProgramChoiceAvailable()
{
    Session s;
    TForm1& form = searched(s, {"a.xml"});
    Desktop desktop;
    OpenAsProc = nullptr;
    QString shown;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    form.OeffnenMit1->trigger();
    QCOMPARE(shown, QStringLiteral("Es ist keine Programmauswahl verfügbar."));
    QVERIFY(desktop.calls.isEmpty());
}

// Ctrl+C and "Pfad kopieren" put the files of the highlighted rows on the
// clipboard, read back from there.
void tst_RowActions::copyHandsOnTheFiles()
{
    Session s;
    const QList<NativeText> names = hostileNames();
    TForm1& form = searched(s, names);
    const QList<NativeText> listed = rows(form);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(form.StringGrid1, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    QVERIFY(copied);
    QCOMPARE(copied->urls(), QList<QUrl>{QUrl::fromEncoded(desktop::fileUrl(s.path(listed[0])))});
    QCOMPARE(copied->data(QStringLiteral("text/uri-list")), desktop::fileUrl(s.path(listed[0])) + "\r\n");
    QCOMPARE(copied->text(), widgets::decodeName(s.path(listed[0])));

    QTest::keyClick(form.StringGrid1, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(form.StringGrid1, Qt::Key_F10, Qt::ShiftModifier);
    QVERIFY(openMenu());
    press(openMenu(), Qt::Key_K);
    QTRY_VERIFY(!openMenu());
    copied = QGuiApplication::clipboard()->mimeData();
    QCOMPARE(copied->data(QStringLiteral("text/uri-list")),
             desktop::fileUrl(s.path(listed[0])) + "\r\n" + desktop::fileUrl(s.path(listed[1])) + "\r\n");
#ifdef _WIN32
    const QString between = QStringLiteral("\r\n");
#else
    const QString between = QStringLiteral("\n");
#endif
    QCOMPARE(copied->text(), widgets::decodeName(s.path(listed[0])) + between + widgets::decodeName(s.path(listed[1])));
}

void tst_RowActions::fileDataExact_data()
{
    QTest::addColumn<NativeText>("path");
    QTest::addColumn<QByteArray>("url");
#ifdef _WIN32
    QTest::addRow("name outside the code page")
        << NativeText(QStringLiteral("C:\\Daten\\\u0141\u00f3d\u017a $(rm).xml"))
        << QByteArray("file:///C:/Daten/%C5%81%C3%B3d%C5%BA%20$(rm).xml");
    QTest::addRow("share") << NativeText(QStringLiteral("\\\\server\\freigabe\\a b.xml"))
                           << QByteArray("file://server/freigabe/a%20b.xml");
#else
    QTest::addRow("blank and quotes") << NativeText("/tmp/a b'\"c.xml") << QByteArray("file:///tmp/a%20b%27%22c.xml");
    QTest::addRow("shell characters") << NativeText("/tmp/$(rm -rf ~);`x`&|<>.xml")
                                      << QByteArray("file:///tmp/%24%28rm%20-rf%20~%29%3B%60x%60%26%7C%3C%3E.xml");
    QTest::addRow("newline and tab") << NativeText("/tmp/a\nb\tc.xml") << QByteArray("file:///tmp/a%0Ab%09c.xml");
    QTest::addRow("percent, hash, question mark")
        << NativeText("/tmp/100%#1?.xml") << QByteArray("file:///tmp/100%25%231%3F.xml");
    QTest::addRow("not UTF-8") << NativeText("/tmp/caf\xe9\xff.xml") << QByteArray("file:///tmp/caf%E9%FF.xml");
    QTest::addRow("UTF-8") << NativeText("/tmp/Grüße.xml") << QByteArray("file:///tmp/Gr%C3%BC%C3%9Fe.xml");
    QTest::addRow("root") << NativeText("/") << QByteArray("file:///");
#endif
}

// A file URL names the file as the system holds it: percent-encoded, the
// raw bytes on Linux, parsed back to the very path.
void tst_RowActions::fileDataExact()
{
    QFETCH(NativeText, path);
    QFETCH(QByteArray, url);
    QCOMPARE(desktop::fileUrl(path), url);
    const std::unique_ptr<QMimeData> data = desktop::fileData({path});
    QCOMPARE(data->data(QStringLiteral("text/uri-list")), url + "\r\n");
    QCOMPARE(data->urls().size(), 1);
#ifdef _WIN32
    QCOMPARE(QDir::toNativeSeparators(data->urls().front().toLocalFile()), path);
#else
    QCOMPARE(QByteArray::fromPercentEncoding(data->urls().front().toEncoded().mid(7)), path);
    QCOMPARE(data->data(QStringLiteral("x-special/gnome-copied-files")), "copy\n" + url);
#endif
}

// The menu does not wait for a choice: a run in progress goes on to its end
// while it is open.
void tst_RowActions::runGoesOnWhileTheMenuIsOpen()
{
    Session s;
    for (int i = 0; i < 50; ++i)
        s.file("f" + NativeText::number(i) + ".xml", "<a>Nadel</a>");
    TForm1& form = s.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Each entry taken slowly, so that the run goes on over several passes
    // that paint; once the first name shows, the menu opens on it.
    int openedAt = 0;
    int taken = 0;
    afterEntryHook() = [&] {
        ++taken;
        QTest::qSleep(3);
        if (openedAt == 0 && !form.StringGrid1->cell(1).isEmpty()) {
            openedAt = taken;
            queue([&] {
                form.StringGrid1->setFocus(Qt::TabFocusReason);
                QTest::keyClick(form.StringGrid1, Qt::Key_F10, Qt::ShiftModifier);
            });
        }
    };
    form.Edit1->setText(QStringLiteral("Nadel"));
    afterEntryHook() = nullptr;
    QVERIFY(openedAt > 0 && openedAt < 50);
    QVERIFY(openMenu());
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
    QCOMPARE(rows(form).size(), 50);
}

QTEST_MAIN(tst_RowActions)
#include "tst_RowActions.moc"
