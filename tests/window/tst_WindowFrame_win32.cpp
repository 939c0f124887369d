// The window's frame on the windows platform (a real native window, so it
// runs on a display: the end-to-end test under wine starts it): title bar,
// system menu, minimize and maximize boxes, a border that does not size,
// and maximizing that only moves the status bar.

#include "support/WindowFixtures.h"

#include <QApplication>
#include <QScreen>

#include <windows.h>

using namespace support;

namespace {

HWND handleOf(const QWidget& window)
{
    return reinterpret_cast<HWND>(window.winId());
}

// What the window answers for a point of the screen, in native pixels.
LRESULT hitTest(HWND window, int x, int y)
{
    return ::SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y));
}

} // namespace

class tst_WindowFrame : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("windows")); }

    void titleBarMenuAndBoxes();
    void borderDoesNotSize();
    void systemMenuOffersNoSize();
    void maximizeMovesOnlyTheStatusBar();
};

void tst_WindowFrame::titleBarMenuAndBoxes()
{
    Session s;
    TForm1& form = s.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const LONG_PTR style = ::GetWindowLongPtrW(handleOf(form), GWL_STYLE);
    for (const LONG_PTR bit :
         {LONG_PTR(WS_CAPTION), LONG_PTR(WS_SYSMENU), LONG_PTR(WS_MINIMIZEBOX), LONG_PTR(WS_MAXIMIZEBOX)})
        QVERIFY2((style & bit) == bit, qPrintable(QString::number(bit, 16)));
}

// Every edge and corner of the border is a plain border, none a sizing one;
// the caption and the client area answer as usual.
void tst_WindowFrame::borderDoesNotSize()
{
    Session s;
    TForm1& form = s.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const HWND window = handleOf(form);
    RECT frame{};
    RECT client{};
    QVERIFY(::GetWindowRect(window, &frame));
    QVERIFY(::GetClientRect(window, &client));
    POINT origin{0, 0};
    QVERIFY(::ClientToScreen(window, &origin));
    QVERIFY2(frame.left < origin.x, "the window has no border");

    const int midX = (frame.left + frame.right) / 2;
    const int midY = (origin.y + frame.bottom) / 2;
    const struct {
        const char* where;
        int x, y;
    } borders[] = {
        {"left", frame.left, midY},
        {"right", frame.right - 1, midY},
        {"bottom", midX, frame.bottom - 1},
        {"top", midX, frame.top},
        {"bottom left", frame.left, frame.bottom - 1},
        {"bottom right", frame.right - 1, frame.bottom - 1},
        {"top left", frame.left, frame.top},
        {"top right", frame.right - 1, frame.top},
    };
    for (const auto& b : borders) {
        const LRESULT hit = hitTest(window, b.x, b.y);
        QVERIFY2(hit == HTBORDER, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(b.where)).arg(hit)));
    }
    QCOMPARE(hitTest(window, origin.x + 5, origin.y + client.bottom / 2), LRESULT(HTCLIENT));
    QCOMPARE(hitTest(window, midX, (frame.top + origin.y) / 2 + 1), LRESULT(HTCAPTION));
}

void tst_WindowFrame::systemMenuOffersNoSize()
{
    Session s;
    TForm1& form = s.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const HWND window = handleOf(form);
    const HMENU menu = ::GetSystemMenu(window, FALSE);
    QVERIFY(menu != nullptr);
    ::SendMessageW(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, TRUE));
    QVERIFY((::GetMenuState(menu, SC_SIZE, MF_BYCOMMAND) & MF_GRAYED) != 0);
    QVERIFY((::GetMenuState(menu, SC_MAXIMIZE, MF_BYCOMMAND) & MF_GRAYED) == 0);
    QVERIFY((::GetMenuState(menu, SC_MINIMIZE, MF_BYCOMMAND) & MF_GRAYED) == 0);
}

// Maximized, the window takes the screen's work area; the controls keep
// their places and the status bar follows the bottom edge.
void tst_WindowFrame::maximizeMovesOnlyTheStatusBar()
{
    Session s;
    TForm1& form = s.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect grid = form.StringGrid1->geometry();
    const QRect edit = form.Edit1->geometry();
    const QSize normal = form.size();

    ::ShowWindow(handleOf(form), SW_MAXIMIZE);
    QTRY_VERIFY(form.isMaximized());
    const QRect available = form.screen()->availableGeometry();
    QTRY_VERIFY(form.width() >= available.width() - 2 && form.height() > normal.height());
    QCOMPARE(form.StringGrid1->geometry(), grid);
    QCOMPARE(form.Edit1->geometry(), edit);
    QCOMPARE(form.StatusBar1->geometry().bottom(), form.rect().bottom());
    QCOMPARE(form.StatusBar1->width(), form.width());

    ::ShowWindow(handleOf(form), SW_RESTORE);
    QTRY_COMPARE(form.size(), normal);
    QCOMPARE(form.StatusBar1->geometry().bottom(), form.rect().bottom());
}

QTEST_MAIN(tst_WindowFrame)
#include "tst_WindowFrame_win32.moc"
