/*
 * Talks to the desktop portal over a bus connection of its own and names the window its dialogs
 * attach to. Building a probe sends one introspection call; the reply, once an event loop delivers
 * it, settles a yes or no that is not asked for again. Wanting the answer sooner spins a nested
 * loop until it is there. Opening a file is a separate request whose reply is not looked at.
 */
#include "desktop/xdg/DesktopPortal.h"

#include "desktop/xdg/WaylandExport.h"

#include <QApplication>
#include <QCursor>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QEventLoop>
#include <QVariantMap>
#include <QWidget>
#include <QXmlStreamReader>

namespace desktop {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString openUriInterface = QStringLiteral("org.freedesktop.portal.OpenURI");

// Long enough for a portal that is started on demand, with its back ends,
// on a busy machine; the window never waits for it unless the user asks
// to open a file before it has answered.
constexpr int questionTimeoutMs = 10000;

bool listsInterface(const QString& introspection, const QString& interface)
{
    QXmlStreamReader xml(introspection);
    while (xml.readNextStartElement()) {
        // A node is entered, not skipped, because the interfaces are its children. Other elements
        // are skipped whole, so the next start element read is a sibling and not a method inside.
        if (xml.name() == QLatin1String("node"))
            continue;
        if (xml.name() == QLatin1String("interface") && xml.attributes().value(QLatin1String("name")) == interface)
            return true;
        xml.skipCurrentElement();
    }
    return false;
}

QString nextConnectionName()
{
    // Qt returns the existing connection when a name is used again, so the count keeps one probe's
    // disconnect from cutting off another.
    static int count = 0;
    return QStringLiteral("suchprogramm-portal-%1").arg(++count);
}

} // namespace

PortalProbe::PortalProbe(const QString& address)
    : connectionName_(nextConnectionName())
    , bus_(QDBusConnection::connectToBus(address, connectionName_))
{
    // The answer must be set here: question_ stays null on this path, and offersOpenUri() uses it
    // whenever no answer is set.
    if (!bus_.isConnected()) {
        offersOpenUri_ = false;
        return;
    }
    const QDBusMessage introspect = QDBusMessage::createMethodCall(
        portalService, portalPath, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    question_ = std::make_unique<QDBusPendingCallWatcher>(bus_.asyncCall(introspect, questionTimeoutMs));
    QObject::connect(question_.get(), &QDBusPendingCallWatcher::finished, [this](QDBusPendingCallWatcher* call) {
        // An error reply, the timeout included, is not valid and so counts as no.
        const QDBusPendingReply<QString> reply = *call;
        offersOpenUri_ = reply.isValid() && listsInterface(reply.value(), openUriInterface);
    });
}

PortalProbe::~PortalProbe()
{
    // The watcher goes first because its handler writes into this object.
    question_.reset();
    QDBusConnection::disconnectFromBus(connectionName_);
}

bool PortalProbe::offersOpenUri()
{
    if (!offersOpenUri_) {
        QEventLoop loop;
        // Connected after the constructor's handler and therefore called after it, so the answer
        // is already stored when the loop quits.
        QObject::connect(question_.get(), &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        QApplication::setOverrideCursor(Qt::BusyCursor);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        QApplication::restoreOverrideCursor();
    }
    return offersOpenUri_.value_or(false);
}

void PortalProbe::openFile(const QDBusUnixFileDescriptor& file, bool ask, const QString& parentWindow) const
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, openUriInterface, QStringLiteral("OpenFile"));
    const QVariantMap options{{QStringLiteral("ask"), ask}, {QStringLiteral("writable"), false}};
    call << parentWindow << QVariant::fromValue(file) << options;
    bus_.asyncCall(call);
}

QString portalParentWindow(QWidget* window)
{
    if (window == nullptr)
        return {};
    // The portal expects the XID in hex without a prefix: window 0x3a00007 becomes "x11:3a00007".
    // window() climbs to the top-level window, as a child widget cannot be a dialog's parent.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return QStringLiteral("x11:") + QString::number(quintptr(window->window()->winId()), 16);
    // Where the compositor exports nothing, the dialog goes without a parent.
    const QString handle = exportedWaylandHandle(window->window()->windowHandle());
    return handle.isEmpty() ? QString() : QStringLiteral("wayland:") + handle;
}

} // namespace desktop
