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
// cancel_ms, the time from the cancel to the end of the run. These runs read
// every entry: none leaves unread what an earlier one found. Last on stderr:
// how the newest run read (backend, workers, whether as on a share). An I/O
// error prints its message on stderr and exits 1.
//
// search_driver [--sync] [--workers N] [--full] --stdin FOLDER: runs as the
// window does, each run leaving unread what earlier ones found. Reads one
// search text a line from standard input; for each makes one run in the
// same process and prints its names, "panel1: ...", "panel2: ...", for an
// I/O error "error: MESSAGE", then "run_ms: ...", on Linux "rss_kib: ...",
// and a line "done", and waits for the next line. The files may change
// between two lines.
//
// search_driver [--sync] [--workers N] [--full] --type MS FOLDER TEXT: types
// TEXT into the empty field one letter every MS ms, as a user types, each
// letter's run nested in the one before where that is still going; prints
// the listing at the end, and on stderr last_key_ms, the time from the last
// letter to the end of its run, and typing_ms, from the first letter to
// then.
//
// --full: every run reads every entry, as before runs remembered.
#include "SearchRun.h"
#include "Unit1.h"
#include "platform/Heap.h"
#include "search/ahead/SearchAhead.h"
#include "search/feed/FileFeed.h"
#include "widgets/ErrorBox.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

namespace {

struct Options {
    QByteArray folder;
    QByteArray text;
    int cancelAfterMs = -1;
    int runs = 1;
    bool lines = false;   // --stdin
    int typeEveryMs = -1; // --type
    bool full = false;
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
        else if (std::strcmp(argv[arg], "--stdin") == 0)
            options.lines = true;
        else if (std::strcmp(argv[arg], "--type") == 0 && arg + 1 < argc)
            options.typeEveryMs = std::max(0, std::atoi(argv[++arg]));
        else if (std::strcmp(argv[arg], "--full") == 0)
            options.full = true;
        else
            break;
    }
    if (argc - arg != (options.lines ? 1 : 2))
        return std::nullopt;
    options.folder = argv[arg];
    if (!options.lines)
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
void printNames(const TForm1& form)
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

// One run a line of standard input, each printed with its time, until the
// input ends.
void runLines(TForm1& form, PassGaps& gaps, QString& error)
{
    for (std::string line; std::getline(std::cin, line);) {
        error.clear();
        gaps.start();
        typeText(form, QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
        const qint64 runNs = gaps.stop();
        printNames(form);
        if (!error.isEmpty())
            std::printf("error: %s\n", error.toLocal8Bit().constData());
        std::printf("run_ms: %.3f\n", runNs / 1e6);
#ifndef _WIN32
        std::printf("rss_kib: %lld\n", residentKib());
#endif
        std::printf("done\n");
        std::fflush(stdout);
    }
}

// The text typed one letter every everyMs, into the empty field; a letter's
// run nests in the one before where that is still going. Each letter has a
// timer of its own: Qt fires no timer again while its own handler runs.
void typeLetters(TForm1& form, const QString& text, int everyMs)
{
    form.Edit1->clear();
    QElapsedTimer clock;
    qint64 lastKeyNs = 0;
    qint64 endNs = 0;
    qsizetype typed = 0;
    QEventLoop idle;
    std::function<void()> press = [&] {
        const qsizetype letter = ++typed;
        if (letter < text.size()) {
            const qint64 dueMs = letter * qint64{everyMs} - clock.elapsed();
            QTimer::singleShot(static_cast<int>(std::max<qint64>(0, dueMs)), Qt::PreciseTimer, &idle, press);
        } else {
            lastKeyNs = clock.nsecsElapsed();
        }
        form.Edit1->setText(text.left(letter));
        // The last letter's run has ended (at once for no text).
        if (letter >= text.size()) {
            endNs = clock.nsecsElapsed();
            QMetaObject::invokeMethod(&idle, &QEventLoop::quit, Qt::QueuedConnection);
        }
    };
    clock.start();
    QTimer::singleShot(0, Qt::PreciseTimer, &idle, press);
    idle.exec();
    std::fprintf(stderr, "last_key_ms: %.3f\ntyping_ms: %.3f\n", (endNs - lastKeyNs) / 1e6, endNs / 1e6);
}

} // namespace

int main(int argc, char* argv[])
{
    platform::returnLargeBlocks();
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: search_driver [--sync] [--workers N] [--runs N] [--cancel-after MS] FOLDER TEXT\n"
                     "       search_driver [--sync] [--workers N] [--full] --stdin FOLDER\n"
                     "       search_driver [--sync] [--workers N] [--full] --type MS FOLDER TEXT\n");
        return 2;
    }
    narrowingOn() = (options->lines || options->typeEveryMs >= 0) && !options->full;
    if (!QDir::setCurrent(QString::fromLocal8Bit(options->folder))) {
        std::fprintf(stderr, "%s: no such folder\n", options->folder.constData());
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication application(qtArgc, argv);

    bool failed = false;
    QString error;
    const platform::ScopedRestore hook(widgets::errorBoxHook(), [&](const QString& message, const QString&) {
        if (options->lines) {
            error = message;
            return;
        }
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        failed = true;
    });

    TForm1 form;
    Form1 = &form;
    // Shown, so that the time includes painting the list as it grows.
    form.show();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);

    PassGaps gaps;
    if (options->lines) {
        runLines(form, gaps, error);
        Form1 = nullptr;
        return 0;
    }
    if (options->typeEveryMs >= 0) {
        typeLetters(form, QString::fromUtf8(options->text), options->typeEveryMs);
        if (failed)
            return 1;
        printNames(form);
        Form1 = nullptr;
        return 0;
    }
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
    printNames(form);
    Form1 = nullptr;
    return 0;
}
