#pragma once

#include <QString>

namespace desktop {

// The session bus's address as libdbus finds it, short of starting one:
// DBUS_SESSION_BUS_ADDRESS, else the standard socket $XDG_RUNTIME_DIR/bus
// when it is a socket of ours. Empty when there is no session bus (also
// while preventBusAutolaunch's stand-in is in place). Read from the process
// environment at every call.
QString sessionBusAddress();

// Without a session bus, libdbus starts one (dbus-launch --autolaunch, which
// writes ~/.dbus and outlives the program) the first time anything in the
// process asks for the session bus, and on X11 Qt's accessibility bridge
// asks while the window is built. Where sessionBusAddress() finds no bus,
// this puts an address of no known transport in DBUS_SESSION_BUS_ADDRESS,
// which libdbus rejects at once. Call before QApplication is made.
void preventBusAutolaunch();

// Whether DBUS_SESSION_BUS_ADDRESS holds preventBusAutolaunch's stand-in:
// the programs we start get the environment without it, as we were given it.
bool busAddressIsStandIn();

} // namespace desktop
