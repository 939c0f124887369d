/*
 * Looks for the bus address in the environment, then at the runtime directory's socket, and
 * disables the variable when neither gives one. The flag and the variable's current value must
 * agree before the address counts as ours.
 */
#include "desktop/xdg/SessionBus.h"

#include <QByteArray>

#include <sys/stat.h>
#include <unistd.h>

namespace desktop {

namespace {

constexpr char addressVariable[] = "DBUS_SESSION_BUS_ADDRESS";
const QByteArray standIn = QByteArrayLiteral("disabled:");

bool standInPlaced = false;

// A value in a D-Bus address: bytes other than [-0-9A-Za-z_/.\*] as %XX.
QString escapedAddressValue(const QByteArray& value)
{
    // '~' is escaped on request, as percent encoding would leave it: "/a b~" becomes "/a%20b%7E".
    return QString::fromLatin1(value.toPercentEncoding("/\\*", "~"));
}

} // namespace

QString sessionBusAddress()
{
    const QByteArray address = qgetenv(addressVariable);
    if (!address.isEmpty())
        return busAddressIsStandIn() ? QString() : QString::fromUtf8(address);
    const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    if (runtimeDir.isEmpty())
        return {};
    const QByteArray socket = runtimeDir + "/bus";
    struct stat st {};
    // lstat does not follow links, so a symbolic link to a socket is refused.
    if (::lstat(socket.constData(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::getuid())
        return {};
    return QStringLiteral("unix:path=") + escapedAddressValue(socket);
}

void preventBusAutolaunch()
{
    if (!sessionBusAddress().isEmpty())
        return;
    qputenv(addressVariable, standIn);
    standInPlaced = true;
}

bool busAddressIsStandIn()
{
    return standInPlaced && qgetenv(addressVariable) == standIn;
}

} // namespace desktop
