// search_driver [--sync] [--workers N] [--runs N] [--cancel-after MS] FOLDER TEXT:
// runs the real search of the window, shown and painted on the offscreen
// platform unless QT_QPA_PLATFORM names another, over FOLDER with TEXT
// (UTF-8) in the search field and prints every listed name (raw bytes, on
// Windows UTF-8, one per line), then "panel1: ..." and "panel2: ...". On stderr: run_ms, the
// handler's wall time, and max_gap_ms, the longest time between two passes
// of pending messages during the run. --sync reads the files with plain
// calls instead of the ring; --workers sets how many worker threads search
// (default: one a core); --runs makes N runs in one process, as keystrokes
// do, printing run_ms (and on Linux rss_kib, the resident size after it) for
// each, and the listing of the last; --cancel-after
// clicks the cancel button MS after the (first) run started and also prints
// cancel_ms, the time from the click to the end of the run. Last on stderr:
// how the newest run read (backend, workers, whether as on a share). An I/O
// error prints its message on stderr and exits 1.
#include "Unit1.h"
#include "search/ahead/SearchAhead.h"
#include "search/feed/FileFeed.h"
#include "widgets/ErrorBox.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
namespace {
// VmRSS of /proc/self/status.
long long residentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}
} // namespace
#endif

int main(int argc, char* argv[])
{
    int arg = 1;
    int cancelAfterMs = -1;
    int runs = 1;
    for (; arg < argc && argv[arg][0] == '-' && argv[arg][1] == '-'; ++arg) {
        if (std::strcmp(argv[arg], "--sync") == 0)
            search::FileFeed::preferredBackend() = search::FileFeed::Backend::Sync;
        else if (std::strcmp(argv[arg], "--cancel-after") == 0 && arg + 1 < argc)
            cancelAfterMs = std::atoi(argv[++arg]);
        else if (std::strcmp(argv[arg], "--workers") == 0 && arg + 1 < argc)
            search::SearchAhead::workerCount() = std::size_t(std::max(1, std::atoi(argv[++arg])));
        else if (std::strcmp(argv[arg], "--runs") == 0 && arg + 1 < argc)
            runs = std::max(1, std::atoi(argv[++arg]));
        else
            break;
    }
    if (argc - arg != 2) {
        std::fprintf(stderr,
                     "usage: search_driver [--sync] [--workers N] [--runs N] [--cancel-after MS] FOLDER TEXT\n");
        return 2;
    }
    const QByteArray folder = argv[arg];
    const QByteArray text = argv[arg + 1];
    if (!QDir::setCurrent(QString::fromLocal8Bit(folder))) {
        std::fprintf(stderr, "%s: no such folder\n", folder.constData());
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication application(qtArgc, argv);

    bool failed = false;
    const platform::ScopedRestore hook(widgets::errorBoxHook(), [&failed](const QString& message, const QString&) {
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

    qint64 cancelNs = -1;
    QTimer cancel;
    cancel.setSingleShot(true);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        cancelNs = clock.nsecsElapsed();
        form.BitBtn1->click();
    });
    if (cancelAfterMs >= 0)
        cancel.start(cancelAfterMs);

    for (int i = 0; i < runs; ++i) {
        clock.start();
        lastPass = 0;
        // Every text runs, the empty one included, as when a user deletes
        // the last letter; setting an unchanged text would report no change.
        if (form.Edit1->text() == QString::fromUtf8(text))
            emit form.Edit1->textChanged(form.Edit1->text());
        else
            form.Edit1->setText(QString::fromUtf8(text));
        const qint64 runNs = clock.nsecsElapsed();
        maxGap = std::max(maxGap, runNs - lastPass);
        std::fprintf(stderr, "run_ms: %.3f\n", runNs / 1e6);
#ifndef _WIN32
        std::fprintf(stderr, "rss_kib: %lld\n", residentKib());
#endif
        if (i == 0 && cancelNs >= 0)
            std::fprintf(stderr, "cancel_ms: %.3f\n", (runNs - cancelNs) / 1e6);
        if (failed)
            break;
    }

    const search::SearchAhead::Reading reading = search::SearchAhead::newestReading();
    const bool ring = !reading.share && search::FileFeed().backend() == search::FileFeed::Backend::Ring;
    std::fprintf(stderr, "max_gap_ms: %.3f\nbackend: %s\nworkers: %zu\nshare: %s\n", maxGap / 1e6,
                 ring ? "ring" : "sync", reading.workers, reading.share ? "yes" : "no");
    if (failed)
        return 1;
    for (int row = 1; row < form.StringGrid1->rowCount(); ++row) {
        // Raw bytes on Linux; on Windows the name as UTF-8.
#ifdef _WIN32
        const QByteArray name = form.StringGrid1->cell(row).toUtf8();
#else
        const QByteArray name = form.StringGrid1->cell(row);
#endif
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
