#include "SearchRun.h"

#include "platform/core/ScopedRestore.h"
#include "platform/core/SearchAhead.h"
#include "platform/widgets/SearchText.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <exception>
#include <utility>

namespace {
int entriesTaken = 0;
} // namespace

int EntriesTaken()
{
    return entriesTaken;
}

QString countText(int count)
{
    return QString::number(count) + QStringLiteral(" Elemente gefunden");
}

MessagePasses::MessagePasses(platform::StringGrid* grid, QWidget* statusBar, std::function<void()> beforePaint)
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
    waitBound_.setInterval(kMinMillisecondsBetweenPaints);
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
}

void MessagePasses::run()
{
    if (sinceLastPaint_.isValid() && sinceLastPaint_.elapsed() < kMinMillisecondsBetweenPaints)
        QCoreApplication::processEvents();
    else
        paintingPass(QEventLoop::AllEvents);
}

void MessagePasses::wait(platform::SearchAhead& ahead)
{
    if (!ahead.prepareWait())
        return;
    // A run nested in this pass uses the timer too; it finds it stopped.
    waitBound_.start();
    paintingPass(QEventLoop::WaitForMoreEvents);
    waitBound_.stop();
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

void FoundNames::add(const std::string& name)
{
    pending_.push_back(QByteArray::fromStdString(name));
    ++count_;
}

void FoundNames::showNames()
{
    if (pending_.empty())
        return;
    auto first = pending_.begin();
    if (grid_->cell(1).isEmpty())
        grid_->setCell(grid_->rowCount() - 1, *first++);
    pending_.erase(pending_.begin(), first);
    grid_->appendRows(std::exchange(pending_, {}));
}

void FoundNames::show()
{
    showNames();
    if (shownCount_ != count_) {
        status_->setPanelText(2, countText(count_));
        shownCount_ = count_;
    }
}

void searchFolder(const std::string& folderPrefix, const QString& text, FoundNames& found, MessagePasses& passes,
                  const std::function<bool()>& stopped)
{
    // A worker that has an outcome the run waits for wakes the GUI thread.
    QAbstractEventDispatcher* const dispatcher = QAbstractEventDispatcher::instance();
    platform::SearchAhead ahead(folderPrefix, platform::searchTextOf(text), [dispatcher] { dispatcher->wakeUp(); });
    platform::SearchAhead::Outcome outcome;
    // A run nested in a pass has its own count; the outer one's comes back.
    const platform::ScopedRestore<int> ownCount(entriesTaken, 0);
    for (;;) {
        switch (ahead.next(outcome)) {
        case platform::SearchAhead::Next::End:
            return;
        case platform::SearchAhead::Next::Wait:
            passes.wait(ahead);
            if (stopped())
                return;
            break;
        case platform::SearchAhead::Next::Outcome:
            ++entriesTaken;
            if (outcome.hit)
                found.add(outcome.name);
            if (outcome.error)
                throw *outcome.error;
            passes.run();
            if (stopped())
                return;
            break;
        }
    }
}
