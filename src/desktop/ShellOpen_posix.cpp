#include "desktop/ShellOpen.h"

#include "desktop/FileTransfer.h"
#include "desktop/xdg/DesktopEntries.h"
#include "desktop/xdg/DesktopPortal.h"
#include "desktop/xdg/FileManager.h"
#include "desktop/xdg/MimeApps.h"
#include "desktop/xdg/ProgramChooser.h"
#include "desktop/xdg/ProgramLaunch.h"
#include "desktop/xdg/Sandbox.h"
#include "desktop/xdg/SessionBus.h"
#include "platform/InOutError.h"
#include "widgets/ErrorBox.h"
#include "widgets/HandlerAdapter.h"

#include <QApplication>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QMessageBox>
#include <QMimeDatabase>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace desktop {

namespace {

// The question the latest resolveProgramChoice put to the portal; none
// before it ran or where there is no session bus.
std::unique_ptr<PortalProbe>& portalProbe()
{
    static std::unique_ptr<PortalProbe> probe;
    return probe;
}

void askPortal(const QString& address)
{
    // Its connection goes before the application object does.
    static bool releasedAtExit = false;
    if (!releasedAtExit) {
        qAddPostRoutine([] { portalProbe().reset(); });
        releasedAtExit = true;
    }
    portalProbe() = std::make_unique<PortalProbe>(address);
}

// The portal when it offers OpenURI, after waiting for its answer if need be.
PortalProbe* portalOffering()
{
    PortalProbe* probe = portalProbe().get();
    return probe != nullptr && probe->offersOpenUri() ? probe : nullptr;
}

// The file, opened read-only for the desktop; the portal gets this
// descriptor, so no path is parsed anywhere. O_NONBLOCK: a FIFO must not
// stall the window while it waits for a writer.
QDBusUnixFileDescriptor openForDesktop(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw platform::EInOutError::fromErrno(errno);
    const QDBusUnixFileDescriptor file(fd); // holds its own duplicate
    ::close(fd);
    return file;
}

// Read afresh at every call: programs may have come or gone since start-up.
// A folder is told by the raw path: its decoded name, where it is not UTF-8,
// names none.
ApplicationChoice applicationsFor(const QByteArray& path, const XdgEnvironment& env)
{
    const QMimeDatabase mime;
    struct stat st {};
    const bool folder = ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
    const QMimeType type = folder ? mime.mimeTypeForName(QStringLiteral("inode/directory"))
                                  : mime.mimeTypeForFile(QFile::decodeName(path));
    return applicationsForType(type, loadApplications(env), env);
}

void chooseWithOwnDialog(const QByteArray& path, const ApplicationChoice& choice, const XdgEnvironment& env)
{
    if (choice.registered.isEmpty() && choice.others.isEmpty()) {
        showNoProgramChoice();
        return;
    }
    ProgramChooser chooser(path, choice, env, QApplication::activeWindow());
    chooser.exec();
}

// To the test hook: true when it took the file.
bool hooked(OpenMode mode, const QByteArray& path)
{
    if (!shellOpenHook())
        return false;
    shellOpenHook()(mode, path);
    return true;
}

// The program choice for a file already opened: the portal's "open with"
// dialog where it offers one, else ours.
void chooseFor(const QByteArray& path, const QDBusUnixFileDescriptor& file)
{
    if (const PortalProbe* portal = portalOffering()) {
        portal->openFile(file, true, portalParentWindow(QApplication::activeWindow()));
        return;
    }
    const XdgEnvironment env = XdgEnvironment::fromProcess();
    chooseWithOwnDialog(path, applicationsFor(path, env), env);
}

// The file is opened first whichever way it goes, so that one that cannot
// be read is an error whoever would have opened it.
void chooseProgram(const QByteArray& path)
{
    if (!hooked(OpenMode::ProgramChoice, path))
        chooseFor(path, openForDesktop(path));
}

} // namespace

ProgramChoiceEntry resolveProgramChoice()
{
    try {
        portalProbe().reset();
        const QString address = sessionBusAddress();
        if (!address.isEmpty()) {
            askPortal(address);
            // A bus that cannot be reached counts as none.
            if (!portalProbe()->answered() || portalProbe()->offersOpenUri())
                return {ProgramChoiceKind::Portal, &chooseProgram};
            portalProbe().reset();
        }
        if (anyApplication(XdgEnvironment::fromProcess()))
            return {ProgramChoiceKind::Chooser, &chooseProgram};
        return {};
    } catch (...) {
        // Start-up goes on without a program choice rather than failing.
        return {};
    }
}

void openWithDefaultProgram(const QByteArray& path)
{
    if (hooked(OpenMode::Default, path))
        return;
    const QDBusUnixFileDescriptor file = openForDesktop(path);
    // Asked without "ask", the portal goes by its memory of the programs
    // chosen in its dialog, not by the user's default: where more than one
    // program handles the type, it shows its dialog until the same one was
    // chosen there three times in a row, and from then on opens with that
    // one. So it is asked only where it is the one way.
    if (insideSandbox()) {
        if (const PortalProbe* portal = portalOffering()) {
            portal->openFile(file, false, portalParentWindow(QApplication::activeWindow()));
            return;
        }
    }
    const XdgEnvironment env = XdgEnvironment::fromProcess();
    const ApplicationChoice choice = applicationsFor(path, env);
    if (choice.registered.isEmpty()) {
        // As the Windows shell does for a type without an association.
        chooseFor(path, file);
        return;
    }
    const DesktopEntry& app = choice.registered.front();
    if (!launchApplication(app, path, env))
        widgets::showErrorBox(QStringLiteral("„%1“ konnte nicht gestartet werden").arg(app.name));
}

// A bus that lets no call to a file manager through (a sandbox's) answers
// with an error: the folder then goes to its default program, inside a
// sandbox through the portal.
void showInFolder(const QByteArray& path, const QByteArray& folder)
{
    if (hooked(OpenMode::InFolder, path))
        return;
    const QString address = sessionBusAddress();
    if (address.isEmpty()) {
        openWithDefaultProgram(folder);
        return;
    }
    showItems(address, {fileUrl(path)}, [folder](bool shown) {
        // Later, from the event loop: an error is shown there.
        if (!shown)
            widgets::guarded([&folder] { openWithDefaultProgram(folder); });
    });
}

} // namespace desktop
