#include "search/ahead/detail/Pool.h"

#include "platform/ThreadCredentials.h"
#include "search/ahead/detail/Run.h"
#include "search/feed/FileFeed.h"

#include <algorithm>
#include <chrono>

namespace search {

namespace {

// A run that no worker has taken up for this long has workers held up by
// older runs in stalled calls: the pool adds one of its own.
constexpr auto kHeldUpAfter = std::chrono::milliseconds(100);
// Threads the pool may add beyond the worker count for such runs.
constexpr std::size_t kMaxSpare = 16;

} // namespace

SearchAhead::Pool& SearchAhead::Pool::instance()
{
    static Pool pool;
    return pool;
}

SearchAhead::Pool::~Pool()
{
    std::list<Worker> workers;
    {
        const std::lock_guard guard(lock_);
        shutdown_ = true;
        if (current_)
            current_->stopped = true;
        for (Worker& worker : workers_)
            worker.parking.notify();
        workers.splice(workers.end(), workers_);
    }
    for (Worker& worker : workers)
        worker.thread.join();
}

void SearchAhead::Pool::stopCurrent()
{
    const std::lock_guard guard(lock_);
    if (current_)
        stop(*current_);
}

void SearchAhead::Pool::start(const std::shared_ptr<Run>& run)
{
    const std::lock_guard guard(lock_);
    if (current_)
        stop(*current_);
    run->serial = ++runs_;
    wanted_ = run->workers;
    newest_ = {run->workers, run->share};
    current_ = run;
    joinFinished();
    for (std::size_t alive = workers_.size(); alive < run->workers; ++alive)
        addWorker();
    for (Worker& worker : workers_)
        worker.parking.notify();
}

bool SearchAhead::Pool::settled()
{
    const std::lock_guard guard(lock_);
    return std::none_of(workers_.begin(), workers_.end(), [](const Worker& w) { return w.run != nullptr; });
}

void SearchAhead::Pool::release(Run& run)
{
    const std::lock_guard guard(lock_);
    stop(run);
    if (current_.get() == &run)
        current_.reset();
}

void SearchAhead::Pool::roomMade(Run& run)
{
    const std::lock_guard guard(lock_);
    notifyServers(run);
}

void SearchAhead::Pool::nudge(Run& run)
{
    if (std::chrono::steady_clock::now() - run.started < kHeldUpAfter)
        return;
    const std::lock_guard guard(lock_);
    if (current_.get() != &run || run.stopped || run.serving >= run.workers)
        return;
    // Idle workers, and those just added, take it up by themselves.
    std::size_t coming = 0;
    std::size_t alive = 0;
    for (const Worker& worker : workers_) {
        if (worker.finished)
            continue;
        ++alive;
        if (!worker.run && worker.served != run.serial)
            ++coming;
    }
    for (std::size_t wanted = run.workers - run.serving; coming < wanted && alive < run.workers + kMaxSpare;
         ++coming, ++alive)
        addWorker();
}

void SearchAhead::Pool::widen(Run& run)
{
    const std::lock_guard guard(lock_);
    if (run.widened || run.stopped || current_.get() != &run || SearchAhead::workerCount() != 0)
        return;
    run.widened = true;
    run.workers = std::max(run.workers, kShareWorkers);
    wanted_ = run.workers;
    newest_ = {run.workers, true};
    for (std::size_t alive = this->alive(); alive < run.workers; ++alive)
        addWorker();
    for (Worker& worker : workers_)
        worker.parking.notify();
}

bool SearchAhead::Pool::readsAsShare(const Run& run)
{
    const std::lock_guard guard(lock_);
    return run.share || run.widened;
}

SearchAhead::Reading SearchAhead::Pool::newestReading()
{
    const std::lock_guard guard(lock_);
    return newest_;
}

// Under the lock.
void SearchAhead::Pool::stop(Run& run)
{
    run.stopped = true;
    // An outcome published late, by a worker that finishes a stalled call,
    // wakes no one.
    run.endWakes();
    // No worker takes a further entry, and so opens none.
    run.listing->close();
    notifyServers(run);
}

void SearchAhead::Pool::addWorker()
{
    Worker& worker = workers_.emplace_back();
    worker.thread = std::thread([this, &worker] { work(worker); });
}

std::size_t SearchAhead::Pool::alive() const
{
    return static_cast<std::size_t>(
        std::count_if(workers_.begin(), workers_.end(), [](const Worker& w) { return !w.finished; }));
}

void SearchAhead::Pool::joinFinished()
{
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->finished) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void SearchAhead::Pool::notifyServers(Run& run)
{
    for (Worker& worker : workers_) {
        if (worker.run.get() == &run)
            worker.parking.notify();
    }
}

void SearchAhead::Pool::work(Worker& self)
{
    platform::useOwnCredentials();
    for (;;) {
        std::shared_ptr<Run> run;
        {
            const std::lock_guard guard(lock_);
            if (shutdown_)
                return;
            if (current_ && current_->serial != self.served && !current_->stopped
                && current_->serving < current_->workers) {
                run = current_;
                ++run->serving;
                self.run = run;
                self.served = run->serial;
            } else if (!current_ && alive() > wanted_ && FileFeed::nothingLeftBehind()) {
                // Added for a run held up by stalled workers, or the
                // count went down: not needed any more.
                self.finished = true;
                return;
            }
        }
        if (run) {
            serve(self, *run);
            const std::lock_guard guard(lock_);
            self.run.reset();
            continue;
        }
        // Idle: what earlier runs left in flight on this thread's ring
        // ends here, and what it opened is closed.
        sleep(self);
    }
}

void SearchAhead::Pool::serve(Worker& self, Run& run)
{
    TextSearch search(run.text);
    FileFeed feed(instance().readsAsShare(run) ? FileFeed::kShareWindow : FileFeed::kWindow);
    bool widening = false;
    // The bound of the feed's takes: where none is left below it, room
    // is made from there on.
    std::uint64_t limit = run.limit();
    bool standing = takeFrom(run, [&] { return feed.start(run.listing, limit); });
    while (!run.stopped) {
        if (!standing) {
            if (const std::optional<std::uint64_t> count = run.listing->count()) {
                run.ended(*count);
                return;
            }
            waitForRoom(self, run, limit);
            limit = run.limit();
            standing = takeFrom(run, [&] { return feed.start(run.listing, limit); });
            continue;
        }
        std::optional<Outcome> outcome = match(self, run, feed, search);
        if (!outcome)
            return;
        run.publish(feed.index(), std::move(*outcome), feed.memo().record, feed.learned());
        if (!widening && feed.slow()) {
            widening = true;
            instance().widen(run);
        }
        limit = run.limit();
        feed.setLimit(limit);
        standing = takeFrom(run, [&] { return feed.next(); });
    }
}

// The feed's next entry; a listing that failed is the run's outcome in
// its place, the last of the name order. Its number is looked up, not
// taken for that place: entries known as no hit, passed over while the
// folder was read, leave gaps among the numbers.
template <typename Take>
bool SearchAhead::Pool::takeFrom(Run& run, Take take)
{
    try {
        return take();
    } catch (const platform::EInOutError& error) {
        const std::uint64_t last = *run.listing->indexAt(*run.listing->count() - 1);
        run.publish(last, Outcome{{}, false, {}, error}, Memo::kNoRecord, {});
        return false;
    }
}

// Until the run has taken enough of what waits for it for this worker
// to take further entries beyond the limit it reached, or it gives up.
// The run wakes the workers when it reaches roomAt, the least any of
// them waits for. Counted from that limit, not from where the run is
// now: the run may have come so far meanwhile that it waits for the
// very entry the limit kept back.
void SearchAhead::Pool::waitForRoom(Worker& self, Run& run, std::uint64_t reached)
{
    const std::uint64_t want = reached - SearchAhead::kAhead + SearchAhead::kAhead / 4;
    for (;;) {
        if (run.stopped || run.consumed >= want)
            return;
        std::uint64_t least = run.roomAt;
        while (want < least && !run.roomAt.compare_exchange_weak(least, want)) {}
        if (run.stopped || run.consumed >= want)
            return;
        sleep(self);
    }
}

// Until notified, or until the thread's ring has something to tell. What
// it has told already is taken first: a ring left readable would not let
// the thread sleep, and it would spin on cores the run needs.
void SearchAhead::Pool::sleep(Worker& self)
{
    FileFeed::reapBackground();
    self.parking.wait(FileFeed::backgroundFd(), -1);
}

// What became of the feed's current entry; none when the run gave up.
std::optional<SearchAhead::Outcome> SearchAhead::Pool::match(Worker& self, Run& run, FileFeed& feed, TextSearch& search)
{
    search.reset();
    // Named only when it is a hit or an error: the run lists nothing
    // else, and a name (or piece) made here and freed on the run's thread
    // costs both threads a lock of this thread's heap.
    Outcome outcome;
    try {
        const Read read = readEntry(self, run, feed, search);
        if (read == Read::GaveUp)
            return std::nullopt;
        if (read == Read::Miss || (read == Read::Known && !feed.memo().hit))
            return outcome;
        outcome.hit = true;
        outcome.name = feed.name();
        outcome.piece = read == Read::Known ? feed.memo().piece : search.piece();
        if (read == Read::HitOpen && !finishEntry(self, run, feed))
            return std::nullopt;
    } catch (const platform::EInOutError& error) {
        // After a hit too: a close that fails after it still counts.
        outcome.name = feed.name();
        outcome.error = error;
    }
    return outcome;
}

// Feeds the current entry's bytes to the search until a line holds the
// text or the file ends.
SearchAhead::Pool::Read SearchAhead::Pool::readEntry(Worker& self, Run& run, FileFeed& feed, TextSearch& search)
{
    for (;;) {
        std::string_view bytes;
        switch (feed.read(bytes)) {
        case FileFeed::Step::Bytes:
            if (search.feed(bytes.data(), bytes.size()))
                return Read::HitOpen;
            if (run.stopped)
                return Read::GaveUp;
            break;
        case FileFeed::Step::Wait:
            if (!waitForRing(self, run, feed))
                return Read::GaveUp;
            break;
        case FileFeed::Step::End:
            return search.finish() ? Read::Hit : Read::Miss;
        case FileFeed::Step::Skip:
            return Read::Miss;
        case FileFeed::Step::Known:
            return Read::Known;
        }
    }
}

// Told how the open of a file with a hit went, and closed; false when the
// run gave up meanwhile.
bool SearchAhead::Pool::finishEntry(Worker& self, Run& run, FileFeed& feed)
{
    while (feed.finish() == FileFeed::Step::Wait) {
        if (!waitForRing(self, run, feed))
            return false;
    }
    return true;
}

// Until the ring may have something for the feed; false when the run gave up.
bool SearchAhead::Pool::waitForRing(Worker& self, Run& run, FileFeed& feed)
{
    if (feed.prepareWait() && !self.parking.wait(feed.waitFd(), FileFeed::kLongWaitMs))
        feed.waitedLong();
    return !run.stopped;
}

} // namespace search
