// The program's window as the program starts it, for the end-to-end tests
// under wine and on Wayland: it shows the real window on the platform given
// (windows, wayland), where the keys typed reach it, and reports what the
// window holds on its standard output (UTF-8), which the program itself
// never does: "start" once shown, a "search" block after every search run
// has ended, a "dialog" line when a modal dialog comes up or goes, and a
// "closed" block when the user closed the window. Positions are in the
// window's frame, so that a script can click where a control is.
#include "Unit1.h"
#include "platform/widgets/ClassicStyle.h"
#include "platform/widgets/QtTexts.h"
#include "platform/widgets/WindowIcon.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include "platform/desktop/SessionBus.h"
#endif

namespace {

void line(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

void report(const char* what, const TForm1& form)
{
    line(QString::fromLatin1(what));
    line(QStringLiteral("title: ") + form.windowTitle());
    const QSize icon = QApplication::windowIcon().actualSize(QSize(64, 64));
    line(QStringLiteral("icon: %1x%2").arg(icon.width()).arg(icon.height()));
    for (int i = 0; i < form.DriveComboBox1->count(); ++i)
        line(QStringLiteral("drive: ") + form.DriveComboBox1->itemText(i));
    line(QStringLiteral("current drive: ") + form.DriveComboBox1->currentText());
    line(QStringLiteral("folder: ") + QString::fromLocal8Bit(form.DirectoryListBox1->directory()));
    line(QStringLiteral("prefix: ") + QString::fromLocal8Bit(QByteArray::fromStdString(FolderPrefix)));
    line(QStringLiteral("text: ") + form.Edit1->text());
    line(QStringLiteral("header: ") + form.StringGrid1->headerText());
    for (int row = 1; row < form.StringGrid1->rowCount(); ++row) {
        if (!form.StringGrid1->cell(row).isEmpty())
            line(QStringLiteral("row: ") + QString::fromLocal8Bit(form.StringGrid1->cell(row)));
    }
    for (int panel = 0; panel < 3; ++panel)
        line(QStringLiteral("panel%1: ").arg(panel) + form.StatusBar1->panelText(panel));
    const QMargins frame = form.windowHandle() != nullptr ? form.windowHandle()->frameMargins() : QMargins();
    const QPoint row1 = form.StringGrid1->viewport()->mapTo(
        &form, form.StringGrid1->visualRect(form.StringGrid1->model()->index(0, 0)).center());
    line(QStringLiteral("row1 at: %1 %2").arg(row1.x() + frame.left()).arg(row1.y() + frame.top()));
    line(QStringLiteral("end"));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
#ifdef _WIN32
    // Lines end in '\n' alone, as the script reading them expects.
    _setmode(_fileno(stdout), _O_BINARY);
#else
    platform::preventBusAutolaunch();
#endif
    QApplication application(argc, argv);
    platform::installGermanQtTexts();
    QApplication::setStyle(new platform::ClassicStyle);
    application.setWindowIcon(platform::programIcon());

    TForm1 form;
    Form1 = &form;
    // The state after a run ends; the names are in once its handler returned.
    QObject::connect(form.StatusBar1, &platform::StatusBar::panelTextChanged, &form,
                     [&form](int panel, const QString&) {
                         if (panel == 2 && !SearchRunning)
                             QTimer::singleShot(0, &form, [&form] { report("search", form); });
                     });
    // The program choice and error boxes are modal dialogs.
    QTimer dialogs;
    QObject::connect(&dialogs, &QTimer::timeout, [shown = QString()]() mutable {
        const QWidget* modal = QApplication::activeModalWidget();
        const QString title = modal != nullptr ? modal->windowTitle() : QString();
        if (title != shown) {
            line(QStringLiteral("dialog: ") + title);
            std::fflush(stdout);
            shown = title;
        }
    });
    dialogs.start(50);
    form.show();
    QTimer::singleShot(0, &form, [&form] { report("start", form); });
    const int result = application.exec();
    report("closed", form);
    Form1 = nullptr;
    FolderPrefix.clear();
    return result;
}
