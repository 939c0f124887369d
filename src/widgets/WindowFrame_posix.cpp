#include "widgets/WindowFrame.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace widgets {

namespace {

// The Motif hints property as window managers read it: which of its fields
// count, the functions the window allows, the decorations it shows. Each
// names the bit it sets.
enum class Hint { Functions = 0, Decorations = 1 };
enum class Func { All = 0, Move = 2, Minimize = 3, Maximize = 4, Close = 5 };
enum class Decor { All = 0, Border = 1, Title = 3, Menu = 4, Minimize = 5, Maximize = 6 };

template <typename... Bits>
constexpr std::uint32_t mask(Bits... bits)
{
    return ((std::uint32_t{1} << static_cast<unsigned>(bits)) | ...);
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void writeHints(xcb_connection_t* c, xcb_window_t window, xcb_atom_t hintsAtom,
                const std::array<std::uint32_t, 5>& hints)
{
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, hintsAtom, hintsAtom, 32, hints.size(), hints.data());
    xcb_flush(c);
}

// Watches the actions the window manager allows the window; when it has
// taken maximizing away with resizing, the fixed frame is given up. Q_OBJECT
// gives it its own meta-object, so that findChild finds only a watch and not
// any other child of the window.
class AllowedActionsWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    AllowedActionsWatch(xcb_connection_t* c, QWidget* w)
        : QObject(w)
        , connection_(c)
        , window_(static_cast<xcb_window_t>(w->winId()))
        , hints_(atom(c, "_MOTIF_WM_HINTS"))
        , allowed_(atom(c, "_NET_WM_ALLOWED_ACTIONS"))
        , maximizeHorz_(atom(c, "_NET_WM_ACTION_MAXIMIZE_HORZ"))
    {
    }

    bool valid() const { return hints_ != XCB_ATOM_NONE && allowed_ != XCB_ATOM_NONE; }

    void requestFixedFrame()
    {
        writeHints(connection_, window_, hints_,
                   {mask(Hint::Functions, Hint::Decorations),
                    mask(Func::Move, Func::Minimize, Func::Maximize, Func::Close),
                    mask(Decor::Border, Decor::Title, Decor::Menu, Decor::Minimize, Decor::Maximize), 0, 0});
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || done_)
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (notify->window != window_ || notify->atom != allowed_)
            return false;
        if (!maximizeAllowed()) {
            writeHints(connection_, window_, hints_,
                       {mask(Hint::Functions, Hint::Decorations), mask(Func::All), mask(Decor::All), 0, 0});
        }
        done_ = true;
        return false;
    }

private:
    bool maximizeAllowed() const
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection_,
                                   xcb_get_property(connection_, 0, window_, allowed_, XCB_ATOM_ATOM, 0, 64), nullptr),
            &std::free);
        if (!reply)
            return true;
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        const int n = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
        for (int i = 0; i < n; ++i)
            if (atoms[i] == maximizeHorz_)
                return true;
        return false;
    }

    xcb_connection_t* connection_;
    xcb_window_t window_;
    xcb_atom_t hints_;
    xcb_atom_t allowed_;
    xcb_atom_t maximizeHorz_;
    bool done_ = false;
};

} // namespace

void keepFrameFixed(QWidget* window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !window->windowHandle()
        || window->findChild<AllowedActionsWatch*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    // A child of the window; after its one decision it ignores everything.
    auto* watch = new AllowedActionsWatch(connection, window);
    if (!watch->valid()) {
        delete watch;
        return;
    }
    QCoreApplication::instance()->installNativeEventFilter(watch);
    watch->requestFixedFrame();
}

} // namespace widgets

#include "WindowFrame_posix.moc"
