#include "search/ahead/SearchAhead.h"

#include "search/ahead/detail/Pool.h"
#include "search/ahead/detail/Run.h"

#include <algorithm>
#include <thread>

namespace search {

bool SearchAhead::settled()
{
    return Pool::instance().settled();
}

SearchAhead::Reading SearchAhead::newestReading()
{
    return Pool::instance().newestReading();
}

std::size_t& SearchAhead::workerCount()
{
    static std::size_t count = 0;
    return count;
}

std::size_t SearchAhead::workers()
{
    const std::size_t set = workerCount();
    return set != 0 ? set : std::max(1U, std::thread::hardware_concurrency());
}

SearchAhead::SearchAhead(const platform::NativeString& folderPrefix, const SearchText& text, std::function<void()> wake)
{
    Pool& pool = Pool::instance();
    // Older runs give up before this one lists, so that no two read at once.
    pool.stopCurrent();
    run_ = std::make_shared<Run>(text, std::move(wake), SearchAhead::workers());
    if (!run_->listing->start(folderPrefix)) {
        run_->total = 0;
        return;
    }
    run_->share = run_->listing->onShare();
    if (run_->share && workerCount() == 0)
        run_->workers = Pool::kShareWorkers;
    pool.start(run_);
}

SearchAhead::~SearchAhead()
{
    Pool::instance().release(*run_);
}

SearchAhead::Next SearchAhead::next(Outcome& outcome)
{
    Run& run = *run_;
    if (run.stopped || front_ == run.total)
        return Next::End;
    Run::Slot& slot = run.slots[front_ % kAhead];
    if (!slot.ready)
        return Next::Wait;
    // The caller's piece buffer goes to the slot for a later outcome.
    std::string spare = std::move(outcome.piece);
    outcome = std::move(slot.outcome);
    slot.outcome.piece = std::move(spare);
    slot.ready = false;
    run.consumed = ++front_;
    if (front_ >= run.roomAt) {
        run.roomAt = Run::kUnknown;
        Pool::instance().roomMade(run);
    }
    return Next::Outcome;
}

bool SearchAhead::prepareWait()
{
    Run& run = *run_;
    run.wakeAt = front_;
    run.waiting = true;
    if (run.stopped || front_ == run.total || run.slots[front_ % kAhead].ready) {
        run.waiting = false;
        return false;
    }
    Pool::instance().nudge(run);
    return true;
}

} // namespace search
