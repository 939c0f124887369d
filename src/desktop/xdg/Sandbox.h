#pragma once

namespace desktop {

// Whether the program runs inside a sandbox (Flatpak: /.flatpak-info; Snap:
// $SNAP), as Qt tells it: there the host's desktop entries and MIME
// settings are out of sight, and the desktop portal is the way to the
// user's programs. Read at every call.
bool insideSandbox();

} // namespace desktop
