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
    Run::Slot* const slot = run.slotAt(front_);
    if (slot == nullptr || !slot->ready)
        return Next::Wait;
    // The caller's piece buffer goes to the slot of a later outcome.
    std::string spare = std::move(outcome.piece);
    outcome = std::move(slot->outcome);
    slot->ready = false;
    // Only what went out in name order counts towards the workers' bound.
    const bool inOrder = *run.listing->indexAt(front_) >= run.listing->readAhead();
    run.handBack(std::move(spare), takenInOrder_);
    if (inOrder)
        run.consumed = ++takenInOrder_;
    ++front_;
    if (run.consumed >= run.roomAt) {
        run.roomAt = Run::kUnknown;
        Pool::instance().roomMade(run);
    }
    return Next::Outcome;
}

bool SearchAhead::prepareWait()
{
    Run& run = *run_;
    const std::optional<std::uint64_t> index = run.listing->indexAt(front_);
    run.wakeAt = index.value_or(Run::kUnknown);
    run.waiting = true;
    // Looked at again once waiting is set: an outcome, or the name order,
    // that came meanwhile woke no one.
    const Run::Slot* const slot = run.slotAt(front_);
    if (run.stopped || front_ == run.total || (slot != nullptr && slot->ready)
        || (!index && run.listing->indexAt(front_))) {
        run.waiting = false;
        return false;
    }
    Pool::instance().nudge(run);
    return true;
}

} // namespace search
