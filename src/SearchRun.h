#pragma once

#include "platform/core/NativeString.h"
#include "platform/widgets/NativeText.h"
#include "platform/widgets/StatusBar.h"
#include "platform/widgets/StringGrid.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>
#include <vector>

namespace platform {
class SearchAhead;
}

// The count text: the count in decimal digits and " Elemente gefunden".
QString countText(int count);

// Lets pending messages run for a search run: after each file, unless the
// last pass was less than a millisecond ago, and while the next file's
// outcome is on its way (then at least every 40 ms, so that the window never
// goes longer without a pass). A pass costs a system call; the workers
// deliver small files faster than that, and a millisecond is no delay a
// user could see. While the run goes on, the grid and the status bar show
// their changes at most every 40 ms rather than at every pass: repainting
// the grid costs a hundred times more than searching a small file. Their
// former state is restored however the run ends.
class MessagePasses {
public:
    // The least time between two passes after files; tests that step the
    // run file by file set it to 0.
    static qint64& minNanosecondsBetweenPasses();

    // beforePaint runs before the widgets are let paint.
    MessagePasses(platform::StringGrid* grid, QWidget* statusBar, std::function<void()> beforePaint);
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
    void wait(platform::SearchAhead& ahead);
    // An outcome was taken.
    void taken() { waited_ = false; }

private:
    static constexpr int kMinMillisecondsBetweenPaints = 40;

    void pass(QEventLoop::ProcessEventsFlags flags);
    void paintingPass(QEventLoop::ProcessEventsFlags flags);
    void hold(bool held);

    platform::StringGrid* grid_;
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
    FoundNames(platform::StringGrid* grid, platform::StatusBar* status) : grid_(grid), status_(status) {}

    void add(const platform::NativeString& name);
    int count() const { return count_; }
    // By the listing rule: the first name into row 1 while that is empty,
    // every further one into a new last row.
    void showNames();
    void show();

private:
    platform::StringGrid* grid_;
    platform::StatusBar* status_;
    std::vector<platform::NativeText> pending_;
    int count_ = 0;
    int shownCount_ = 0;
};

// Called after every entry a run takes, before the pass that follows: a
// seam for tests, empty by default.
std::function<void()>& afterEntryHook();

// Goes through the entries of the folder FolderPrefix names, which workers
// open, read and match ahead (platform::SearchAhead), in listing order:
// names whose file holds the text go to found, and after each entry pending
// messages run. Returns when every entry is taken, or when stopped() says so
// after a pass. Throws EInOutError at the entry whose file or listing failed,
// a name listed before it when its close failed after a hit.
void searchFolder(const platform::NativeString& folderPrefix, const QString& text, FoundNames& found,
                  MessagePasses& passes, const std::function<bool()>& stopped);
