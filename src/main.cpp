#include "Unit1.h"
#include "platform/desktop/SessionBus.h"
#include "platform/widgets/ClassicStyle.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[])
{
    // Before anything in the process can ask for a session bus.
    platform::preventBusAutolaunch();
    QApplication application(argc, argv);
    QApplication::setStyle(new platform::ClassicStyle);
    // The resources live in a static library: their registration must be pulled in.
    Q_INIT_RESOURCE(resources);
    application.setWindowIcon(QIcon(QStringLiteral(":/res/Suchprogramm.xpm")));

    TForm1 form;
    Form1 = &form;
    form.show();
    const int result = application.exec();
    Form1 = nullptr;
    FolderPrefix.clear();
    return result;
}
