// A second program's window that files are dragged into, as a file manager
// or a mail program takes them: titled "Ablage", it accepts a drop as a copy
// and reports on its standard output what the drop carried, one line each:
// "dropped" and the action, then "format: <mime type>" for every format,
// "uri-list: <its bytes in hex>" and "text: <the text>", then "end".
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include <cstdio>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

void line(const QByteArray& text)
{
    std::fputs(text.constData(), stdout);
    std::fputc('\n', stdout);
}

class Ablage : public QWidget {
public:
    Ablage()
    {
        setWindowTitle(QStringLiteral("Ablage"));
        setAcceptDrops(true);
        resize(300, 200);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override
    {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        line("dropped " + QByteArray(event->dropAction() == Qt::CopyAction ? "copy" : "other"));
        const QMimeData* data = event->mimeData();
        for (const QString& format : data->formats())
            line("format: " + format.toUtf8());
        line("uri-list: " + data->data(QStringLiteral("text/uri-list")).toHex());
        line("text: " + data->text().toUtf8().replace('\n', "\\n"));
        line("end");
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char* argv[])
{
#ifdef _WIN32
    // Lines end in '\n' alone, as the script reading them expects.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    QApplication application(argc, argv);
    Ablage window;
    window.show();
    return application.exec();
}
