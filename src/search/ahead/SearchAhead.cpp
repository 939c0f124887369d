#include "search/ahead/SearchAhead.h"

#include "search/ahead/detail/Pool.h"
#include "search/ahead/detail/Run.h"
#include "search/known/FolderMemory.h"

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

SearchAhead::SearchAhead(const platform::NativeString& folderPrefix, const SearchText& text, std::function<void()> wake,
                         FolderMemory* memory)
{
    Pool& pool = Pool::instance();
    // Older runs give up before this one lists, so that no two read at once.
    pool.stopCurrent();
    run_ = std::make_shared<Run>(text, std::move(wake), SearchAhead::workers());
    ListedEntries& listing = *run_->listing;
    if (!listing.start(folderPrefix)) {
        if (memory != nullptr)
            memory->forget();
        run_->total = 0;
        return;
    }
    if (memory != nullptr) {
        run_->recall = memory->begin(folderPrefix, listing.folderDescriptor(), listing.onShare(), text);
        // Watched from now on: what it lists from now on is seen to change.
        if (run_->recall && run_->recall->listAgain()) {
            const bool any = listing.start(folderPrefix);
            if (!memory->stillFolder(folderPrefix, listing.folderDescriptor()))
                run_->recall.reset();
            if (!any) {
                run_->total = 0;
                return;
            }
        }
        listing.recall(run_->recall);
    }
    run_->share = run_->listing->onShare();
    if (run_->share && workerCount() == 0)
        run_->workers = run_->recall && run_->recall->narrows() ? Pool::kShareCheckWorkers : Pool::kShareWorkers;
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
    const std::optional<std::uint64_t> index = run.listing->indexAt(front_);
    Run::Slot* const slot = index ? run.slots.find(*index) : nullptr;
    if (slot == nullptr || !slot->ready)
        return Next::Wait;
    if (run.recall) {
        const Run::Taught& taught = *run.taught.find(*index);
        run.recall->taken(taught.record, taught.learned, slot->outcome.hit, slot->outcome.piece,
                          slot->outcome.error.has_value());
    }
    // The caller's piece buffer goes to the slot of a later outcome.
    std::string spare = std::move(outcome.piece);
    outcome = std::move(slot->outcome);
    slot->ready = false;
    // Only what went out in name order counts towards the workers' bound.
    const bool inOrder = *index >= run.listing->readAhead();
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
