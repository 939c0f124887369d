// search_driver [--sync] [--workers N] [--runs N] [--cancel-after MS] FOLDER TEXT:
// runs the real search of the window, shown and painted on the offscreen
// platform unless QT_QPA_PLATFORM names another, over FOLDER with TEXT
// (UTF-8) in the search field and prints every listed name (raw bytes, on
// Windows UTF-8, one per line), then "panel1: ..." and "panel2: ...". On stderr: run_ms, the
// handler's wall time, first_ms, the time from its start to the first entry's
// outcome taken (none for a folder without entries), and max_gap_ms, the
// longest time between two passes of pending messages during the run. --sync reads the files with plain
// calls instead of the ring; --workers sets how many worker threads search
// (default: one a core); --runs makes N runs in one process, as keystrokes
// do, printing run_ms (and on Linux rss_kib, the resident size after it) for
// each, and the listing of the last; --cancel-after
// clicks the cancel button MS after the (first) run started and also prints
// cancel_ms, the time from the click to the end of the run. Last on stderr:
// how the newest run read (backend, workers, whether as on a share). An I/O
// error prints its message on stderr and exits 1.
#include "SearchRun.h"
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
#include <optional>

namespace {

struct Options {
    QByteArray folder;
    QByteArray text;
    int cancelAfterMs = -1;
    int runs = 1;
};

// The options, and the backend and worker count they set; none when the
// arguments do not fit the usage.
std::optional<Options> parseOptions(int argc, char* argv[])
{
    Options options;
    int arg = 1;
    for (; arg < argc && argv[arg][0] == '-' && argv[arg][1] == '-'; ++arg) {
        if (std::strcmp(argv[arg], "--sync") == 0)
            search::FileFeed::preferredBackend() = search::FileFeed::Backend::Sync;
        else if (std::strcmp(argv[arg], "--cancel-after") == 0 && arg + 1 < argc)
            options.cancelAfterMs = std::atoi(argv[++arg]);
        else if (std::strcmp(argv[arg], "--workers") == 0 && arg + 1 < argc)
            search::SearchAhead::workerCount() = std::size_t(std::max(1, std::atoi(argv[++arg])));
        else if (std::strcmp(argv[arg], "--runs") == 0 && arg + 1 < argc)
            options.runs = std::max(1, std::atoi(argv[++arg]));
        else
            break;
    }
    if (argc - arg != 2)
        return std::nullopt;
    options.folder = argv[arg];
    options.text = argv[arg + 1];
    return options;
}

#ifndef _WIN32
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
#endif

// The longest time between two passes of pending messages since start().
class PassGaps {
public:
    PassGaps()
    {
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [this] {
            if (!clock_.isValid())
                return;
            const qint64 now = clock_.nsecsElapsed();
            maxGap_ = std::max(maxGap_, now - lastPass_);
            lastPass_ = now;
        });
    }

    void start()
    {
        clock_.start();
        lastPass_ = 0;
    }
    // The time since start(), which also ends a gap.
    qint64 stop()
    {
        const qint64 now = clock_.nsecsElapsed();
        maxGap_ = std::max(maxGap_, now - lastPass_);
        return now;
    }
    qint64 elapsed() const { return clock_.nsecsElapsed(); }
    qint64 maxGap() const { return maxGap_; }

private:
    QElapsedTimer clock_;
    qint64 lastPass_ = 0;
    qint64 maxGap_ = 0;
};

// Runs the search as a keystroke does: every text runs, the empty one
// included, as when a user deletes the last letter; setting an unchanged
// text would report no change.
void typeText(TForm1& form, const QString& text)
{
    if (form.Edit1->text() == text)
        emit form.Edit1->textChanged(form.Edit1->text());
    else
        form.Edit1->setText(text);
}

// Every listed name (raw bytes on Linux; on Windows the name as UTF-8), one
// a line, then the two status panels.
void printListing(const TForm1& form)
{
    for (int row = 1; row < form.StringGrid1->rowCount(); ++row) {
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
}

} // namespace

int main(int argc, char* argv[])
{
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: search_driver [--sync] [--workers N] [--runs N] [--cancel-after MS] FOLDER TEXT\n");
        return 2;
    }
    if (!QDir::setCurrent(QString::fromLocal8Bit(options->folder))) {
        std::fprintf(stderr, "%s: no such folder\n", options->folder.constData());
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

    PassGaps gaps;
    qint64 cancelNs = -1;
    QTimer cancel;
    cancel.setSingleShot(true);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        cancelNs = gaps.elapsed();
        form.BitBtn1->click();
    });
    if (options->cancelAfterMs >= 0)
        cancel.start(options->cancelAfterMs);

    // The first entry taken after a run started.
    qint64 firstNs = -1;
    const platform::ScopedRestore firstEntry(afterEntryHook(), [&firstNs, &gaps] {
        if (firstNs < 0)
            firstNs = gaps.elapsed();
    });
    for (int i = 0; i < options->runs && !failed; ++i) {
        firstNs = -1;
        gaps.start();
        typeText(form, QString::fromUtf8(options->text));
        const qint64 runNs = gaps.stop();
        std::fprintf(stderr, "run_ms: %.3f\n", runNs / 1e6);
        if (firstNs >= 0)
            std::fprintf(stderr, "first_ms: %.3f\n", firstNs / 1e6);
#ifndef _WIN32
        std::fprintf(stderr, "rss_kib: %lld\n", residentKib());
#endif
        if (i == 0 && cancelNs >= 0)
            std::fprintf(stderr, "cancel_ms: %.3f\n", (runNs - cancelNs) / 1e6);
    }

    const search::SearchAhead::Reading reading = search::SearchAhead::newestReading();
    const bool ring = !reading.share && search::FileFeed().backend() == search::FileFeed::Backend::Ring;
    std::fprintf(stderr, "max_gap_ms: %.3f\nbackend: %s\nworkers: %zu\nshare: %s\n", gaps.maxGap() / 1e6,
                 ring ? "ring" : "sync", reading.workers, reading.share ? "yes" : "no");
    if (failed)
        return 1;
    printListing(form);
    Form1 = nullptr;
    return 0;
}
