#include "SearchRun.h"

#include "search/ahead/SearchAhead.h"
#include "widgets/SearchText.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QWidget>

#include <exception>
#include <limits>
#include <utility>

std::function<void()>& afterEntryHook()
{
    static std::function<void()> hook;
    return hook;
}

bool& narrowingOn()
{
    static bool on = true;
    return on;
}

namespace {
QString countSuffix()
{
    return QStringLiteral(" Elemente gefunden");
}
} // namespace

QString countText(int count)
{
    return QString::number(count) + countSuffix();
}

QStringList widestCountTexts()
{
    const int digits = QString::number(std::numeric_limits<int>::max()).size();
    QStringList texts;
    for (char digit = '0'; digit <= '9'; ++digit)
        texts << QString(digits, QLatin1Char(digit)) + countSuffix();
    return texts;
}

MessagePasses::MessagePasses(widgets::StringGrid* grid, QWidget* statusBar, std::function<void()> beforePaint)
    : grid_(grid)
    , widgets_{grid, statusBar}
    , wasHeld_(grid->layoutHeld())
    , beforePaint_(std::move(beforePaint))
    , exceptionsAtStart_(std::uncaught_exceptions())
{
    for (std::size_t i = 0; i < widgets_.size(); ++i)
        wasEnabled_[i] = widgets_[i]->updatesEnabled();
    hold(true);
    // The first pass shows the cleared grid and the new state at once.
    sinceLastPaint_.invalidate();
    waitBound_.setSingleShot(true);
    waitBound_.setTimerType(Qt::PreciseTimer);
}

MessagePasses::~MessagePasses()
{
    // A run that ends in an error leaves the widgets painting, also when it
    // was nested in a pass that held them: the error box then shows over
    // what the window holds now.
    const bool failed = std::uncaught_exceptions() > exceptionsAtStart_;
    grid_->holdLayout(wasHeld_ && !failed);
    for (std::size_t i = 0; i < widgets_.size(); ++i)
        widgets_[i]->setUpdatesEnabled(wasEnabled_[i] || failed);
    // A pass further out that this run interrupted may go on waiting for
    // more events, its bound spent meanwhile, while its own run has given
    // up: on Windows a posted event that ran this run does not count as an
    // event seen. Woken, it returns.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}

qint64& MessagePasses::minNanosecondsBetweenPasses()
{
    static qint64 least = 1000 * 1000;
    return least;
}

void MessagePasses::run()
{
    if (!sinceLastPass_.isValid() || sinceLastPass_.nsecsElapsed() >= minNanosecondsBetweenPasses())
        pass(QEventLoop::AllEvents);
}

void MessagePasses::wait(search::SearchAhead& ahead)
{
    const bool batch = !waited_;
    waited_ = true;
    if (!batch && !ahead.prepareWait())
        return;
    // A run nested in this pass has a timer of its own.
    waitBound_.start(batch ? 1 : kMinMillisecondsBetweenPaints);
    pass(QEventLoop::WaitForMoreEvents);
    waitBound_.stop();
}

void MessagePasses::pass(QEventLoop::ProcessEventsFlags flags)
{
    sinceLastPass_.start();
    if (sinceLastPaint_.isValid() && sinceLastPaint_.elapsed() < kMinMillisecondsBetweenPaints)
        QCoreApplication::processEvents(flags);
    else
        paintingPass(flags);
}

void MessagePasses::paintingPass(QEventLoop::ProcessEventsFlags flags)
{
    beforePaint_();
    // Releasing schedules a repaint of each widget, which this pass does; a
    // run nested in it puts back the state it found.
    hold(false);
    QCoreApplication::processEvents(flags);
    hold(true);
    sinceLastPaint_.start();
}

void MessagePasses::hold(bool held)
{
    grid_->holdLayout(held);
    for (QWidget* widget : widgets_)
        widget->setUpdatesEnabled(!held);
}

void FoundNames::add(const platform::NativeString& name, const std::string& piece)
{
    pending_.add(widgets::toNativeText(name), piece);
    ++count_;
}

void FoundNames::showNames()
{
    if (pending_.empty())
        return;
    std::size_t first = 0;
    if (grid_->cell(1).isEmpty()) {
        grid_->setCell(grid_->rowCount() - 1, pending_.name(0), pending_.piece(0));
        first = 1;
    }
    grid_->appendRows(std::exchange(pending_, {}), first);
}

void FoundNames::show()
{
    showNames();
    if (shownCount_ != count_) {
        status_->setPanelText(2, countText(count_));
        shownCount_ = count_;
    }
}

void searchFolder(const platform::NativeString& folderPrefix, const QString& text, FoundNames& found,
                  MessagePasses& passes, const std::function<bool()>& stopped, search::FolderMemory* memory)
{
    // A worker that has an outcome the run waits for wakes the GUI thread.
    QAbstractEventDispatcher* const dispatcher = QAbstractEventDispatcher::instance();
    search::SearchAhead ahead(
        folderPrefix, widgets::searchTextOf(text), [dispatcher] { dispatcher->wakeUp(); }, memory);
    search::SearchAhead::Outcome outcome;
    for (;;) {
        switch (ahead.next(outcome)) {
        case search::SearchAhead::Next::End:
            return;
        case search::SearchAhead::Next::Wait:
            passes.wait(ahead);
            if (stopped())
                return;
            break;
        case search::SearchAhead::Next::Outcome:
            passes.taken();
            if (outcome.hit)
                found.add(outcome.name, outcome.piece);
            if (outcome.error)
                throw *outcome.error;
            // A copy: the hook may put another in its place.
            if (const std::function<void()> hook = afterEntryHook())
                hook();
            passes.run();
            if (stopped())
                return;
            break;
        }
    }
}

void RunNesting::start(QWidget* window, const std::function<void()>& run)
{
    searchFinished_ = false;
    stopRequested_ = false;
    if (depth_ >= kMaxDepth) {
        restartPending_ = true;
        return;
    }

    // Left on every way out, an I/O error's too.
    struct Level {
        RunNesting& nesting;
        QWidget* window;
        ~Level()
        {
            if (--nesting.depth_ > 0 || !nesting.closeRequested_)
                return;
            nesting.closeRequested_ = false;
            QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
        }
    };
    ++depth_;
    const Level level{*this, window};
    do {
        restartPending_ = false;
        searchFinished_ = false;
        stopRequested_ = false;
        run();
    } while (restartPending_);
    searchFinished_ = true;
}

bool RunNesting::stopped(unsigned run) const
{
    return stopRequested_ || searchFinished_ || restartPending_ || run != latest_;
}

bool RunNesting::cancelled(unsigned run) const
{
    return run == latest_ && !searchFinished_ && !restartPending_;
}

bool RunNesting::deferClose()
{
    if (depth_ == 0)
        return false;
    closeRequested_ = true;
    return true;
}
