/*
 * Finds out whether the desktop portal on a D-Bus connection can open files, and asks it to open
 * one. The check first asks the bus daemon whether the service runs or could be started, and only
 * then has the service describe its own interfaces. Those calls block, each up to the given
 * timeout, while the request to open a file is sent without waiting.
 */
#include "platform/desktop/DesktopPortal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QVariantMap>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString openUriInterface = QStringLiteral("org.freedesktop.portal.OpenURI");

// A reply's first argument, or an invalid QVariant when the call failed.
QVariant callBus(const QDBusConnection& bus, const QDBusMessage& call, int timeoutMs)
{
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().front();
}

// Sends a method call to the bus daemon itself, which answers questions about services without
// starting them.
QVariant callDaemon(const QDBusConnection& bus, const QString& method, const QVariantList& args, int timeoutMs)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), method);
    call.setArguments(args);
    return callBus(bus, call, timeoutMs);
}

// Enters node elements and skips others whole, so an interface's methods and signals are never
// visited. Text that is empty or no XML yields false.
bool listsInterface(const QString& introspection, const QString& interface)
{
    QXmlStreamReader xml(introspection);
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("node"))
            continue;
        if (xml.name() == QLatin1String("interface") && xml.attributes().value(QLatin1String("name")) == interface)
            return true;
        xml.skipCurrentElement();
    }
    return false;
}

} // namespace

bool portalOffersOpenUri(const QDBusConnection& bus, int timeoutMs)
{
    if (!bus.isConnected())
        return false;
    // A failed call gives an invalid QVariant, which toBool turns into false, so the list of
    // activatable names is then asked as well.
    const bool running = callDaemon(bus, QStringLiteral("NameHasOwner"), {portalService}, timeoutMs).toBool();
    if (!running
        && !callDaemon(bus, QStringLiteral("ListActivatableNames"), {}, timeoutMs)
                .toStringList()
                .contains(portalService))
        return false;
    // For a service that is only activatable this starts it, as its first
    // use would anyway.
    const QDBusMessage introspect = QDBusMessage::createMethodCall(
        portalService, portalPath, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    return listsInterface(callBus(bus, introspect, timeoutMs).toString(), openUriInterface);
}

void portalOpenFile(const QDBusConnection& bus, const QByteArray& path)
{
    // O_NONBLOCK: a FIFO must not stall the window while it waits for a writer.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // A file that cannot be opened ends the request quietly; the caller is not told.
    if (fd < 0)
        return;
    const QDBusUnixFileDescriptor handle(fd); // holds its own duplicate
    ::close(fd);

    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, openUriInterface, QStringLiteral("OpenFile"));
    // The descriptor was opened for reading only, which writable false matches.
    const QVariantMap options{{QStringLiteral("ask"), true}, {QStringLiteral("writable"), false}};
    call << QString() << QVariant::fromValue(handle) << options;
    // Returns without waiting for the reply, and the pending call is dropped, so the portal's
    // answer is not looked at.
    bus.asyncCall(call);
}

} // namespace platform
