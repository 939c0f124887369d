/*
 * Holds the process's one shellOpenHook, empty until replaced, and the message box, which returns
 * only once the user closes it.
 */
#include "desktop/ShellOpen.h"

#include "widgets/ErrorBox.h"

#include <QApplication>
#include <QMessageBox>

namespace desktop {

void showNoProgramChoice()
{
    QMessageBox::information(QApplication::activeWindow(), widgets::applicationTitle(),
                             QStringLiteral("Es ist keine Programmauswahl verfügbar."));
}

ShellOpenHook& shellOpenHook()
{
    static ShellOpenHook hook;
    return hook;
}

} // namespace desktop
