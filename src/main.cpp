#include "Unit1.h"
#include "platform/widgets/WindowIcon.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    application.setWindowIcon(platform::programIcon());

    TForm1 form;
    Form1 = &form;
    form.show();
    const int result = application.exec();
    Form1 = nullptr;
    FolderPrefix.clear();
    return result;
}
