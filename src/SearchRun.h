#pragma once

#include "platform/NativeString.h"
#include "widgets/NativeText.h"
#include "widgets/StatusBar.h"
#include "widgets/StringGrid.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace search {
class FolderMemory;
class SearchAhead;
} // namespace search

// The count text: the count in decimal digits and " Elemente gefunden".
QString countText(int count);
// Count texts as wide as any that a run's count can give, in any font: as
// many of one digit as the largest count has, for each digit.
QStringList widestCountTexts();

// Lets pending messages run for a search run: after each file, unless the
// last pass was less than a millisecond ago, and while the next file's
// outcome is on its way (then at least every 40 ms, so that the window never
// goes longer without a pass). A pass costs a system call; the workers
// deliver small files faster than that, and a millisecond is no delay a
// user could see. While the run goes on, the grid and the status bar show
// their changes at most every 40 ms rather than at every pass: repainting
// the grid costs far more than searching a small file (bench/RESULTS.md).
// Their former state is restored however the run ends.
class MessagePasses {
public:
    // The least time between two passes after files; tests that step the
    // run file by file set it to 0.
    static qint64& minNanosecondsBetweenPasses();

    // beforePaint runs before the widgets are let paint.
    MessagePasses(widgets::StringGrid* grid, QWidget* statusBar, std::function<void()> beforePaint);
    ~MessagePasses();
    MessagePasses(const MessagePasses&) = delete;
    MessagePasses& operator=(const MessagePasses&) = delete;

    // After a file.
    void run();
    // While the next outcome is on its way: a pass that waits for the
    // first event and paints. Right after an outcome taken it lasts a
    // millisecond, in which the workers finish a batch of files: a run that
    // outpaces them is not woken for each one. After that it lasts until
    // the next outcome wakes it.
    void wait(search::SearchAhead& ahead);
    // An outcome was taken.
    void taken() { waited_ = false; }

private:
    static constexpr int kMinMillisecondsBetweenPaints = 40;

    void pass(QEventLoop::ProcessEventsFlags flags);
    void paintingPass(QEventLoop::ProcessEventsFlags flags);
    void hold(bool held);

    widgets::StringGrid* grid_;
    std::array<QWidget*, 2> widgets_;
    bool wasHeld_;
    std::array<bool, 2> wasEnabled_{};
    std::function<void()> beforePaint_;
    QElapsedTimer sinceLastPass_;
    QElapsedTimer sinceLastPaint_;
    QTimer waitBound_; // a waiting pass ends at least this often
    bool waited_ = false;
    int exceptionsAtStart_;
};

// What a run has found but the window does not show yet. The names and the
// count go in together at each paint pass and when the run ends, in the
// order they were found: the grid changes once per paint instead of once
// per file, and shows what was painted.
class FoundNames {
public:
    FoundNames(widgets::StringGrid* grid, widgets::StatusBar* status) : grid_(grid), status_(status) {}

    void add(const platform::NativeString& name, const std::string& piece);
    int count() const { return count_; }
    // By the listing rule: the first name into row 1 while that is empty,
    // every further one into a new last row.
    void showNames();
    void show();

private:
    widgets::StringGrid* grid_;
    widgets::StatusBar* status_;
    widgets::GridRows pending_;
    int count_ = 0;
    int shownCount_ = 0;
};

// Called after every entry a run takes, before the pass that follows: a
// seam for tests, empty by default.
std::function<void()>& afterEntryHook();

// Whether runs remember what they found (search::FolderMemory), so that a
// run leaves unread what it knows; true by default. The measuring tool
// times runs that read every entry without it.
bool& narrowingOn();

// Goes through the entries of the folder FolderPrefix names, which workers
// open, read and match ahead (search::SearchAhead), in name order:
// names whose file holds the text go to found, and after each entry pending
// messages run. Returns when every entry is taken, or when stopped() says so
// after a pass. Throws EInOutError at the entry whose file or listing failed,
// a name listed before it when its close failed after a hit. With a memory,
// entries whose outcome it knows are not opened, and those it knows as no
// hit are not taken: the names, the count and the errors are the same.
void searchFolder(const platform::NativeString& folderPrefix, const QString& text, FoundNames& found,
                  MessagePasses& passes, const std::function<bool()>& stopped, search::FolderMemory* memory);

// How runs nest on the GUI thread: a change handled while a run lets
// messages run starts a newer run inside it. The nesting is bounded: each
// level holds a paused run and Qt's dispatch frames, a few KiB of stack
// (bench/RESULTS.md), so 64 levels stay far below the 8 MiB main-thread
// stack, on Windows too, whose programs are linked with that stack, while
// no typist gets near the bound within one file. At the bound a change does
// not nest but makes the innermost run stop after its file and start over,
// so the newest change still wins.
//
// The flags are the window's: set by the cancel button and by a run's
// handler as it returns (see Unit1.h).
class RunNesting {
public:
    static constexpr int kMaxDepth = 64;

    RunNesting(bool& stopRequested, bool& searchFinished)
        : stopRequested_(stopRequested)
        , searchFinished_(searchFinished)
    {
    }

    // A change: clears the flags and calls run, again while a change at the
    // bound asks to start over; then sets searchFinished. An I/O error
    // leaves through here without setting it.
    void start(QWidget* window, const std::function<void()>& run);
    // A run begins; it is the newest from now on. Returns its number.
    unsigned begin() { return ++latest_; }
    // The run numbered run stops: cancelled, finished by a newer run's
    // handler, superseded, or asked to start over.
    bool stopped(unsigned run) const;
    // The run was stopped by the cancel button alone.
    bool cancelled(unsigned run) const;
    // The cancel button: a start-over asked for is dropped too.
    void cancel() { restartPending_ = false; }
    // A request to close the window while runs are on the call stack: the
    // window closes once the outermost has returned. False when none is.
    bool deferClose();
    int depth() const { return depth_; }

private:
    bool& stopRequested_;
    bool& searchFinished_;
    int depth_ = 0;
    // A run whose number is no longer the newest was superseded and never
    // resumes, however the newer run ended.
    unsigned latest_ = 0;
    bool restartPending_ = false;
    bool closeRequested_ = false;
};
