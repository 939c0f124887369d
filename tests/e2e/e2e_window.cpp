// The program's window as Suchprogramm.exe starts it, for the end-to-end
// test under wine: it shows the real window on the windows platform, where
// the keys typed and the clicks made on the X server reach it, and reports
// what the window holds on its standard output (UTF-8), which the program
// itself never does: "start" once shown, a "search" block after every search
// run has ended, and a "closed" block when the user closed the window. The
// screen positions of the rows and of the folder list's current item let the
// script click them. The shell is not called: each ShellExecuteW the program
// makes is reported as an "opened" line.
#include "Unit1.h"
#include "platform/desktop/ShellCalls_win32.h"
#include "platform/widgets/WindowIcon.h"

#include <QApplication>
#include <QTimer>

#include <shellapi.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace {

void line(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

// The centre of a rectangle of widget on the screen, as "x y".
QString screenPoint(const QWidget* widget, const QRect& rect)
{
    const QPoint centre = widget->mapToGlobal(rect.center());
    return QStringLiteral("%1 %2").arg(centre.x()).arg(centre.y());
}

void report(const char* what, const TForm1& form)
{
    line(QString::fromLatin1(what));
    line(QStringLiteral("code page: %1").arg(::GetACP()));
    line(QStringLiteral("title: ") + form.windowTitle());
    const QSize icon = QApplication::windowIcon().actualSize(QSize(64, 64));
    line(QStringLiteral("icon: %1x%2").arg(icon.width()).arg(icon.height()));
    for (int i = 0; i < form.DriveComboBox1->count(); ++i)
        line(QStringLiteral("drive: ") + form.DriveComboBox1->itemText(i));
    line(QStringLiteral("current drive: ") + form.DriveComboBox1->currentText());
    line(QStringLiteral("folder: ") + form.DirectoryListBox1->directory());
    line(QStringLiteral("prefix: ") + platform::toNativeText(FolderPrefix));
    line(QStringLiteral("text: ") + form.Edit1->text());
    line(QStringLiteral("header: ") + form.StringGrid1->headerText());
    for (int row = 1; row < form.StringGrid1->rowCount(); ++row) {
        if (!form.StringGrid1->cell(row).isEmpty())
            line(QStringLiteral("row: ") + form.StringGrid1->cell(row));
    }
    const QWidget* rows = form.StringGrid1->viewport();
    for (int row = 1; row < form.StringGrid1->rowCount(); ++row) {
        const QRect cell = form.StringGrid1->visualRect(form.StringGrid1->model()->index(row - 1, 0));
        line(QStringLiteral("cell %1 at: ").arg(row) + screenPoint(rows, cell));
    }
    if (const QListWidgetItem* current = form.DirectoryListBox1->currentItem())
        line(QStringLiteral("current folder item at: ")
             + screenPoint(form.DirectoryListBox1->viewport(), form.DirectoryListBox1->visualItemRect(current)));
    for (int panel = 0; panel < 3; ++panel)
        line(QStringLiteral("panel%1: ").arg(panel) + form.StatusBar1->panelText(panel));
    line(QStringLiteral("end"));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    // Lines end in '\n' alone, as the script reading them expects.
    _setmode(_fileno(stdout), _O_BINARY);
    QApplication application(argc, argv);
    application.setWindowIcon(platform::programIcon());
    const platform::ScopedRestore<platform::win32::ShellExecuteProc> shell(
        platform::win32::shellExecuteCall(), [](HWND, LPCWSTR, LPCWSTR file, LPCWSTR, LPCWSTR, INT) {
            line(QStringLiteral("opened: ") + QString::fromWCharArray(file));
            std::fflush(stdout);
            return reinterpret_cast<HINSTANCE>(SE_ERR_NOASSOC);
        });

    TForm1 form;
    Form1 = &form;
    // The state after a run ends; the names are in once its handler returned.
    QObject::connect(form.StatusBar1, &platform::StatusBar::panelTextChanged, &form,
                     [&form](int panel, const QString&) {
                         if (panel == 2 && !SearchRunning)
                             QTimer::singleShot(0, &form, [&form] { report("search", form); });
                     });
    form.show();
    QTimer::singleShot(0, &form, [&form] { report("start", form); });
    const int result = application.exec();
    report("closed", form);
    Form1 = nullptr;
    FolderPrefix.clear();
    return result;
}
