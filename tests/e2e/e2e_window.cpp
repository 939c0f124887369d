// The program's window as the program starts it, for the end-to-end tests
// under wine and on Wayland: it shows the real window on the platform given
// (windows, wayland), where the keys typed and the clicks made reach it, and
// reports what the window holds on its standard output (UTF-8), which the
// program itself never does: "start" once shown, a "search" block after
// every search run has ended, a "dialog" line when a modal dialog comes up
// or goes, a "focus" line naming the control that has the keyboard focus
// whenever that changes (none while the window is not active), and a
// "closed" block when the user closed the window. Positions
// are in the window's frame, so that a script can click where a control is;
// the screen positions of the rows and of the folder list's current item let
// the script click them; a "menu" line when a row's menu opens or closes,
// with its items. On Windows the shell is not called: each ShellExecuteW the
// program makes is reported as an "opened" line, each
// SHOpenFolderAndSelectItems as a "shown" line with the item to select; and
// what the program puts on the clipboard is read back from the system's
// clipboard, a "clipboard file" line for each file of its file drop list.
#include "Unit1.h"
#ifdef _WIN32
#include "desktop/ShellCalls_win32.h"
#endif
#include "widgets/ClassicStyle.h"
#include "widgets/NativeText.h"
#include "widgets/QtTexts.h"
#include "widgets/WindowIcon.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <QClipboard>
#include <QMenu>

#include <cstdio>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <string>
#else
#include "desktop/xdg/SessionBus.h"
#endif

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
#ifdef _WIN32
    line(QStringLiteral("code page: %1").arg(::GetACP()));
#endif
    line(QStringLiteral("title: ") + form.windowTitle());
    const QSize icon = QApplication::windowIcon().actualSize(QSize(64, 64));
    line(QStringLiteral("icon: %1x%2").arg(icon.width()).arg(icon.height()));
    for (int i = 0; i < form.DriveComboBox1->count(); ++i)
        line(QStringLiteral("drive: ") + form.DriveComboBox1->itemText(i));
    line(QStringLiteral("current drive: ") + form.DriveComboBox1->currentText());
    line(QStringLiteral("folder: ") + widgets::decodeName(form.DirectoryListBox1->directory()));
    line(QStringLiteral("prefix: ") + widgets::decodeName(widgets::toNativeText(FolderPrefix)));
    line(QStringLiteral("text: ") + form.Edit1->text());
    line(QStringLiteral("header: ") + form.StringGrid1->headerText());
    for (int row = 1; row < form.StringGrid1->rowCount(); ++row) {
        if (!form.StringGrid1->cell(row).isEmpty())
            line(QStringLiteral("row: ") + widgets::decodeName(form.StringGrid1->cell(row)));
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
    const QMargins frame = form.windowHandle() != nullptr ? form.windowHandle()->frameMargins() : QMargins();
    const QPoint row1 = form.StringGrid1->viewport()->mapTo(
        &form, form.StringGrid1->visualRect(form.StringGrid1->model()->index(0, 0)).center());
    line(QStringLiteral("row1 at: %1 %2").arg(row1.x() + frame.left()).arg(row1.y() + frame.top()));
    line(QStringLiteral("end"));
    std::fflush(stdout);
}

#ifdef _WIN32
// The files of the system clipboard's file drop list, as another program
// pasting them reads it.
void reportClipboardFiles()
{
    if (!::OpenClipboard(nullptr))
        return;
    if (const auto drop = static_cast<HDROP>(::GetClipboardData(CF_HDROP))) {
        const UINT files = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < files; ++i) {
            std::wstring file(::DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
            file.resize(::DragQueryFileW(drop, i, file.data(), UINT(file.size())));
            line(QStringLiteral("clipboard file: ") + QString::fromStdWString(file));
        }
    }
    ::CloseClipboard();
    std::fflush(stdout);
}
#endif

} // namespace

int main(int argc, char* argv[])
{
#ifdef _WIN32
    // Lines end in '\n' alone, as the script reading them expects.
    _setmode(_fileno(stdout), _O_BINARY);
#else
    desktop::preventBusAutolaunch();
#endif
    QApplication application(argc, argv);
    widgets::installGermanQtTexts();
    QApplication::setStyle(new widgets::ClassicStyle);
    application.setWindowIcon(widgets::programIcon());
#ifdef _WIN32
    const platform::ScopedRestore<desktop::win32::ShellExecuteProc> shell(
        desktop::win32::shellExecuteCall(), [](HWND, LPCWSTR, LPCWSTR file, LPCWSTR, LPCWSTR, INT) {
            line(QStringLiteral("opened: ") + QString::fromWCharArray(file));
            std::fflush(stdout);
            return reinterpret_cast<HINSTANCE>(SE_ERR_NOASSOC);
        });
    const platform::ScopedRestore<desktop::win32::OpenFolderProc> folder(
        desktop::win32::openFolderCall(), [](PCIDLIST_ABSOLUTE item, UINT, PCUITEMID_CHILD_ARRAY, DWORD) {
            line(QStringLiteral("shown: ") + QString::fromStdWString(desktop::win32::itemPath(item)));
            std::fflush(stdout);
            return S_OK;
        });
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged,
                     [] { QTimer::singleShot(0, [] { reportClipboardFiles(); }); });
#endif

    TForm1 form;
    Form1 = &form;
    // The state after a run ends; the names are in once its handler returned.
    QObject::connect(form.StatusBar1, &widgets::StatusBar::panelTextChanged, &form, [&form](int panel, const QString&) {
        if (panel == 2 && !SearchRunning)
            QTimer::singleShot(0, &form, [&form] { report("search", form); });
    });
    // The program choice and error boxes are modal dialogs; a row's menu is
    // a popup.
    QTimer dialogs;
    QObject::connect(&dialogs, &QTimer::timeout, [shown = QString(), menu = QString()]() mutable {
        const QWidget* modal = QApplication::activeModalWidget();
        const QString title = modal != nullptr ? modal->windowTitle() : QString();
        if (title != shown) {
            line(QStringLiteral("dialog: ") + title);
            std::fflush(stdout);
            shown = title;
        }
        QStringList items;
        if (const auto* popup = qobject_cast<const QMenu*>(QApplication::activePopupWidget())) {
            for (const QAction* action : popup->actions())
                items << action->text().remove(QLatin1Char('&'));
        }
        if (items.join(QLatin1Char('|')) != menu) {
            menu = items.join(QLatin1Char('|'));
            line(QStringLiteral("menu: ") + menu);
            std::fflush(stdout);
        }
    });
    dialogs.start(50);
    QObject::connect(&application, &QApplication::focusChanged, [](QWidget*, QWidget* now) {
        line(QStringLiteral("focus: ") + (now != nullptr ? now->objectName() : QString()));
        std::fflush(stdout);
    });
    form.show();
    QTimer::singleShot(0, &form, [&form] { report("start", form); });
    const int result = application.exec();
    report("closed", form);
    Form1 = nullptr;
    FolderPrefix.clear();
    return result;
}
