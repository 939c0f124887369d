/*
 * Prepares the process, shows the form and runs the event loop. The heap and bus calls come before
 * QApplication, and the form, declared after it, is destroyed first.
 */
#include "Unit1.h"
#include "platform/Heap.h"
#include "widgets/ClassicStyle.h"
#include "widgets/QtTexts.h"
#include "widgets/WindowIcon.h"

#include <QApplication>

#ifndef _WIN32
#include "desktop/xdg/SessionBus.h"
#endif

int main(int argc, char* argv[])
{
    platform::returnLargeBlocks();
#ifndef _WIN32
    // Before anything in the process can ask for a session bus.
    desktop::preventBusAutolaunch();
#endif
    QApplication application(argc, argv);
    widgets::installGermanQtTexts();
    QApplication::setStyle(new widgets::ClassicStyle);
    application.setWindowIcon(widgets::programIcon());

    TForm1 form;
    Form1 = &form;
    form.show();
    const int result = application.exec();
    // Cleared while the form still exists, so the global never points to a destroyed one.
    Form1 = nullptr;
    FolderPrefix.clear();
    return result;
}
