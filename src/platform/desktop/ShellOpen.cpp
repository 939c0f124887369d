/*
 * Shows the message for a missing program choice and keeps the one hook shared by all callers,
 * empty until someone sets it.
 */
#include "platform/desktop/ShellOpen.h"

#include "platform/widgets/ErrorBox.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {

void showNoProgramChoice()
{
    QMessageBox::information(QApplication::activeWindow(), applicationTitle(),
                             QStringLiteral("Es ist keine Programmauswahl verfügbar."));
}

ShellOpenHook& shellOpenHook()
{
    static ShellOpenHook hook;
    return hook;
}

} // namespace platform
