#pragma once

#include <QDBusConnection>
#include <QString>

#include <memory>
#include <optional>

class QDBusPendingCallWatcher;
class QDBusUnixFileDescriptor;
class QWidget;

namespace desktop {

// The desktop portal (org.freedesktop.portal.Desktop) on one session bus,
// asked once, without waiting, whether it offers OpenURI. A portal that is
// only activatable is started by the question, as its first use would.
class PortalProbe {
public:
    // Connects to the bus at address (no autolaunch: an address, never the
    // default bus) and sends the question.
    explicit PortalProbe(const QString& address);
    ~PortalProbe();
    PortalProbe(const PortalProbe&) = delete;
    PortalProbe& operator=(const PortalProbe&) = delete;

    bool answered() const { return offersOpenUri_.has_value(); }

    // The answer; while it is outstanding, waits for it under a busy cursor
    // with a local event loop that lets every event but user input run: the
    // window keeps painting, and input waits until the answer is in, so no
    // handler runs inside the waiting one. The wait is bounded by the call's
    // timeout, after which the answer is no.
    bool offersOpenUri();

    // Asks the portal to open the file behind file once, read-only: with the
    // program the user picks in its dialog (ask), else with the default
    // program. parentWindow: the portal's handle of the window its dialog
    // belongs to (portalParentWindow). Only sends the request.
    void openFile(const QDBusUnixFileDescriptor& file, bool ask, const QString& parentWindow) const;

private:
    QString connectionName_;
    QDBusConnection bus_;
    std::unique_ptr<QDBusPendingCallWatcher> question_;
    std::optional<bool> offersOpenUri_;
};

// How the portal names window as the parent of its dialogs: "x11:<hex XID>"
// on X11, "wayland:<handle>" on Wayland where the compositor exports the
// window (see exportedWaylandHandle), empty where we cannot name it.
QString portalParentWindow(QWidget* window);

} // namespace desktop
