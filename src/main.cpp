/*
 * Sets up the Qt application with its texts, style and icon, shows the one form and runs the event
 * loop until it ends.
 */
#include "Unit1.h"
#include "platform/widgets/ClassicStyle.h"
#include "platform/widgets/QtTexts.h"
#include "platform/widgets/WindowIcon.h"

#include <QApplication>

#ifndef _WIN32
#include "platform/desktop/SessionBus.h"
#endif

int main(int argc, char* argv[])
{
#ifndef _WIN32
    // Before anything in the process can ask for a session bus.
    platform::preventBusAutolaunch();
#endif
    QApplication application(argc, argv);
    platform::installGermanQtTexts();
    QApplication::setStyle(new platform::ClassicStyle);
    application.setWindowIcon(platform::programIcon());

    TForm1 form;
    Form1 = &form;
    form.show();
    const int result = application.exec();
    // The form outlives this line but is destroyed before the application, being declared after
    // it.
    Form1 = nullptr;
    FolderPrefix.clear();
    return result;
}
