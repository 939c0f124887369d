// The window's frame on the windows platform (a real native window, so it
// runs on a display: the end-to-end test under wine starts it): title bar,
// system menu, minimize and maximize boxes, a border that does not size,
// maximizing that only moves the status bar, and a window named by its
// title to UI Automation.

#include "support/WindowFixtures.h"

#include <QApplication>
#include <QScreen>

#include <atomic>
#include <memory>
#include <thread>

#include <windows.h>

#include <objbase.h>
#include <oleauto.h>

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

// UI Automation's client calls, which mingw-w64 does not declare (its
// uiautomation.h does not compile as C++), with the numbers they take.
using UiaNode = void*;
using UiaNodeFromHandleCall = HRESULT(WINAPI*)(HWND, UiaNode*);
using UiaGetPropertyValueCall = HRESULT(WINAPI*)(UiaNode, int, VARIANT*);
using UiaNodeReleaseCall = BOOL(WINAPI*)(UiaNode);
constexpr int controlTypeProperty = 30003; // UIA_ControlTypePropertyId
constexpr int nameProperty = 30005;        // UIA_NamePropertyId
constexpr int windowControlType = 50032;   // UIA_WindowControlTypeId

} // namespace

class tst_WindowFrame : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("windows")); }

    void titleBarMenuAndBoxes();
    void borderDoesNotSize();
    void systemMenuOffersNoSize();
    void maximizeMovesOnlyTheStatusBar();
    void windowToUiAutomation();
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

// What a screen reader on Windows asks of the window through UI Automation:
// its control type and name, as the window's provider answers them. The
// questions come from a thread of their own, as from another program: the
// provider answers on the window's thread, which runs its messages.
void tst_WindowFrame::windowToUiAutomation()
{
    const HMODULE uia = ::LoadLibraryW(L"uiautomationcore.dll");
    QVERIFY(uia != nullptr);
    const auto nodeFromHandle =
        reinterpret_cast<UiaNodeFromHandleCall>(reinterpret_cast<void*>(::GetProcAddress(uia, "UiaNodeFromHandle")));
    const auto propertyValue = reinterpret_cast<UiaGetPropertyValueCall>(
        reinterpret_cast<void*>(::GetProcAddress(uia, "UiaGetPropertyValue")));
    const auto release =
        reinterpret_cast<UiaNodeReleaseCall>(reinterpret_cast<void*>(::GetProcAddress(uia, "UiaNodeRelease")));
    QVERIFY(nodeFromHandle && propertyValue && release);

    Session s;
    TForm1& form = s.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    struct Answers {
        HRESULT node = E_PENDING;
        HRESULT type = E_PENDING;
        HRESULT name = E_PENDING;
        int controlType = 0;
        QString title;
        std::atomic<bool> done = false;
    };
    // Shared with the thread, which is left to itself should it never end.
    const auto answers = std::make_shared<Answers>();
    std::thread([=, window = handleOf(form)] {
        ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        UiaNode node = nullptr;
        answers->node = nodeFromHandle(window, &node);
        if (SUCCEEDED(answers->node)) {
            VARIANT value;
            ::VariantInit(&value);
            answers->type = propertyValue(node, controlTypeProperty, &value);
            answers->controlType = value.vt == VT_I4 ? int(value.lVal) : -int(value.vt);
            ::VariantClear(&value);
            answers->name = propertyValue(node, nameProperty, &value);
            if (value.vt == VT_BSTR)
                answers->title = QString::fromWCharArray(value.bstrVal);
            ::VariantClear(&value);
            release(node);
        }
        ::CoUninitialize();
        answers->done = true;
    }).detach();
    QTRY_VERIFY_WITH_TIMEOUT(answers->done, 60000);

    QCOMPARE(answers->node, S_OK);
    QCOMPARE(answers->type, S_OK);
    QCOMPARE(answers->controlType, windowControlType);
    QCOMPARE(answers->name, S_OK);
    QCOMPARE(answers->title, QStringLiteral("Suchprogramm"));
}

QTEST_MAIN(tst_WindowFrame)
#include "tst_WindowFrame_win32.moc"
