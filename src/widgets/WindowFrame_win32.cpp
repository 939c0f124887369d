#include "widgets/WindowFrame.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#include <windows.h>

namespace widgets {

namespace {

bool isSizingBorder(LRESULT hit)
{
    switch (hit) {
    case HTLEFT:
    case HTRIGHT:
    case HTTOP:
    case HTTOPLEFT:
    case HTTOPRIGHT:
    case HTBOTTOM:
    case HTBOTTOMLEFT:
    case HTBOTTOMRIGHT:
    case HTSIZE:
        return true;
    default:
        return false;
    }
}

// Qt makes every top-level window sizable (WS_THICKFRAME); its flag for a
// fixed frame also takes the maximize box away. So the window keeps its
// styles, and its border refuses what would resize it: a mouse over the
// border finds a plain border, the system menu's "Size" is greyed and its
// command, as Qt posts it for Alt+Space, is dropped. Q_OBJECT gives it its
// own meta-object, so that findChild finds only a guard.
class FixedBorder : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit FixedBorder(QWidget* window) : QObject(window), window_(window) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override
    {
        if (type != "windows_generic_MSG" || !window_)
            return false;
        const auto* msg = static_cast<const MSG*>(message);
        if (msg->hwnd == nullptr || msg->hwnd != reinterpret_cast<HWND>(window_->internalWinId()))
            return false;
        switch (msg->message) {
        case WM_NCHITTEST:
            if (isSizingBorder(::DefWindowProcW(msg->hwnd, msg->message, msg->wParam, msg->lParam))) {
                *result = HTBORDER;
                return true;
            }
            return false;
        case WM_INITMENUPOPUP:
            if (HIWORD(msg->lParam) != 0)
                ::EnableMenuItem(::GetSystemMenu(msg->hwnd, FALSE), SC_SIZE, MF_BYCOMMAND | MF_GRAYED);
            return false;
        case WM_SYSCOMMAND:
            if ((msg->wParam & 0xFFF0) == SC_SIZE) {
                *result = 0;
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    QPointer<QWidget> window_;
};

} // namespace

void keepFrameFixed(QWidget* window)
{
    if (QGuiApplication::platformName() != QLatin1String("windows") || !window->windowHandle()
        || window->findChild<FixedBorder*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    // A child of the window; the filter goes with it.
    QCoreApplication::instance()->installNativeEventFilter(new FixedBorder(window));
}

} // namespace widgets

#include "WindowFrame_win32.moc"
