// search_driver FOLDER TEXT: runs the real search of the window, shown and
// painted on the offscreen platform unless QT_QPA_PLATFORM names another, over
// FOLDER with TEXT in the search field and prints every listed name (raw
// bytes, one per line), then "panel1: ..." and "panel2: ...". On stderr:
// run_ms, the handler's wall time, and max_gap_ms, the longest time between
// two passes of pending messages during the run. An I/O error prints its
// message on stderr and exits 1.
#include "Unit1.h"
#include "platform/widgets/ErrorBox.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: search_driver FOLDER TEXT\n");
        return 2;
    }
    const QByteArray folder = argv[1];
    const QByteArray text = argv[2];
    if (::chdir(folder.constData()) != 0) {
        std::perror(folder.constData());
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication application(qtArgc, argv);

    bool failed = false;
    const platform::ScopedRestore hook(platform::errorBoxHook(), [&failed](const QString& message, const QString&) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        failed = true;
    });

    TForm1 form;
    Form1 = &form;
    // Shown, so that the time includes painting the list as it grows.
    form.show();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);

    QElapsedTimer clock;
    qint64 lastPass = 0;
    qint64 maxGap = 0;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&] {
        if (!clock.isValid())
            return;
        const qint64 now = clock.nsecsElapsed();
        maxGap = std::max(maxGap, now - lastPass);
        lastPass = now;
    });

    clock.start();
    // Every text runs, the empty one included, as when a user deletes the
    // last letter; setting an unchanged text would report no change.
    if (form.Edit1->text() == QString::fromLocal8Bit(text))
        emit form.Edit1->textChanged(form.Edit1->text());
    else
        form.Edit1->setText(QString::fromLocal8Bit(text));
    const qint64 runNs = clock.nsecsElapsed();
    maxGap = std::max(maxGap, runNs - lastPass);

    std::fprintf(stderr, "run_ms: %.3f\nmax_gap_ms: %.3f\n", runNs / 1e6, maxGap / 1e6);
    if (failed)
        return 1;
    for (int row = 1; row < form.StringGrid1->rowCount(); ++row) {
        const QByteArray name = form.StringGrid1->cell(row);
        if (name.isEmpty())
            continue;
        std::fwrite(name.constData(), 1, static_cast<std::size_t>(name.size()), stdout);
        std::fputc('\n', stdout);
    }
    std::printf("panel1: %s\npanel2: %s\n", form.StatusBar1->panelText(1).toLocal8Bit().constData(),
                form.StatusBar1->panelText(2).toLocal8Bit().constData());
    Form1 = nullptr;
    return 0;
}
