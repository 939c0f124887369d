/*
 * Offers a choice of programs in one of two ways, and opens files with the default program.
 * Resolution at start-up settles on a way and returns a plain function pointer, which later needs
 * only a path. That pointer carries no state, so the functions behind it fetch the session bus or
 * the environment themselves when called. The functions that open a file look at the shared hook
 * first and go on to the desktop only when it is unset.
 */
#include "platform/desktop/ShellOpen.h"

#include "platform/desktop/DesktopEntries.h"
#include "platform/desktop/DesktopPortal.h"
#include "platform/desktop/ExecLine.h"
#include "platform/desktop/MimeApps.h"
#include "platform/desktop/ProgramChooser.h"
#include "platform/widgets/ErrorBox.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QFile>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QUrl>

#include <utility>

namespace platform {

namespace {

constexpr int busTimeoutMs = 500;

void chooseWithPortal(const QByteArray& path)
{
    if (shellOpenHook()) {
        shellOpenHook()(OpenMode::ProgramChoice, path);
        return;
    }
    portalOpenFile(QDBusConnection::sessionBus(), path);
}

void chooseWithOwnDialog(const QByteArray& path)
{
    if (shellOpenHook()) {
        shellOpenHook()(OpenMode::ProgramChoice, path);
        return;
    }
    // Read afresh each time: programs may have come or gone since start-up.
    const XdgEnvironment env = XdgEnvironment::fromProcess();
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QFile::decodeName(path));
    ProgramChooser chooser(path, applicationsForType(type, loadApplications(env), env), env,
                           QApplication::activeWindow());
    chooser.exec();
}

} // namespace

ProgramChoiceEntry resolveProgramChoiceOn(const QDBusConnection& bus, const XdgEnvironment& env, int timeoutMs)
{
    // The portal wins even when applications are installed. With neither, the default entry
    // carries kind None and a null proc, so a caller has to check before calling it.
    if (portalOffersOpenUri(bus, timeoutMs))
        return {ProgramChoiceKind::Portal, &chooseWithPortal};
    if (anyApplication(env))
        return {ProgramChoiceKind::Chooser, &chooseWithOwnDialog};
    return {};
}

ProgramChoiceEntry resolveProgramChoice()
{
    try {
        return resolveProgramChoiceOn(QDBusConnection::sessionBus(), XdgEnvironment::fromProcess(), busTimeoutMs);
    } catch (...) {
        // Start-up goes on without a program choice rather than failing.
        return {};
    }
}

void openWithDefaultProgram(const QByteArray& path)
{
    if (shellOpenHook()) {
        shellOpenHook()(OpenMode::Default, path);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromEncoded(fileUrlFor(path)));
}

} // namespace platform
