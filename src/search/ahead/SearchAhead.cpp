#include "search/ahead/SearchAhead.h"

#include "platform/Parking.h"
#include "platform/ThreadCredentials.h"
#include "search/feed/FileFeed.h"
#include "search/feed/ListedEntries.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <thread>

namespace search {

namespace {

constexpr std::uint64_t kUnknown = UINT64_MAX;
// A run that no worker has taken up for this long has workers held up by
// older runs in stalled calls: the pool adds one of its own.
constexpr auto kHeldUpAfter = std::chrono::milliseconds(100);
// Threads the pool may add beyond the worker count for such runs.
constexpr std::size_t kMaxSpare = 16;
// Workers for a folder on a share, each reading with plain calls: enough
// requests in flight to hide a round trip of a few milliseconds behind the
// microseconds a small file takes to match (bench/RESULTS.md).
constexpr std::size_t kShareWorkers = 32;

} // namespace

struct SearchAhead::Run {
    struct Slot {
        std::atomic<bool> ready{false};
        Outcome outcome;
    };

    Run(const SearchText& searchText, std::function<void()> wakeRun, std::size_t workerCount)
        : text(searchText)
        , wake(std::move(wakeRun))
        , started(std::chrono::steady_clock::now())
        , workers(workerCount)
    {
    }

    std::shared_ptr<ListedEntries> listing = std::make_shared<ListedEntries>();
    const SearchText text;
    const std::function<void()> wake;
    const std::chrono::steady_clock::time_point started;

    std::atomic<bool> stopped{false};
    std::atomic<std::uint64_t> total{kUnknown};  // entries, once the listing has ended
    std::atomic<std::uint64_t> consumed{0};      // the run has taken the outcomes below
    std::atomic<bool> waiting{false};            // the run waits for wake
    std::atomic<std::uint64_t> wakeAt{0};        // for this entry's outcome
    std::atomic<std::uint64_t> roomAt{kUnknown}; // a worker waits for consumed to reach it
    // Under the pool's lock: its number among the runs, the workers it may
    // have and those that took it up, and whether its folder turned out to
    // answer like a share's.
    std::uint64_t serial = 0;
    std::size_t workers;
    std::size_t serving = 0;
    bool widened = false;
    // Fixed before the workers start: the folder is on a share by its kind.
    bool share = false;
    std::unique_ptr<Slot[]> slots{new Slot[kAhead]};

    std::uint64_t limit() const { return consumed.load() + kAhead; }

    void publish(std::uint64_t index, Outcome&& outcome)
    {
        Slot& slot = slots[index % kAhead];
        slot.outcome = std::move(outcome);
        slot.ready.store(true);
        if (waiting && index == wakeAt)
            wakeRun();
    }

    void ended(std::uint64_t count)
    {
        std::uint64_t unknown = kUnknown;
        if (total.compare_exchange_strong(unknown, count))
            wakeRun();
    }

    void wakeRun()
    {
        if (waiting.exchange(false))
            wake();
    }
};

namespace {

using Run = SearchAhead::Run;
using Outcome = SearchAhead::Outcome;

// The worker threads, kept for the process's life.
class Pool {
public:
    static Pool& instance()
    {
        static Pool pool;
        return pool;
    }

    ~Pool()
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

    // The current run, if any, gives up: nothing more is opened for it.
    void stopCurrent()
    {
        const std::lock_guard guard(lock_);
        if (current_)
            stop(*current_);
    }

    void start(const std::shared_ptr<Run>& run)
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

    void stop(Run& run)
    {
        run.stopped = true;
        // No worker takes a further entry, and so opens none.
        run.listing->close();
        notifyServers(run);
    }

    bool settled()
    {
        const std::lock_guard guard(lock_);
        return std::none_of(workers_.begin(), workers_.end(), [](const Worker& w) { return w.run != nullptr; });
    }

    void release(Run& run)
    {
        const std::lock_guard guard(lock_);
        stop(run);
        if (current_.get() == &run)
            current_.reset();
    }

    // The run has taken enough outcomes for the workers that wait for room.
    void roomMade(Run& run)
    {
        const std::lock_guard guard(lock_);
        notifyServers(run);
    }

    // The run's folder answers like a share's: as many workers as a share
    // gets, each reading few files ahead. Not where a test or the benchmark
    // set the count.
    void widen(Run& run)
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

    SearchAhead::Reading newestReading()
    {
        const std::lock_guard guard(lock_);
        return newest_;
    }

    bool readsAsShare(const Run& run)
    {
        const std::lock_guard guard(lock_);
        return run.share || run.widened;
    }

    // The run is about to wait: where workers held up by older runs keep it
    // from being taken up, threads of its own are added.
    void nudge(Run& run)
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

private:
    struct Worker {
        std::thread thread;
        platform::Parking parking;
        std::shared_ptr<Run> run; // the one it serves now
        std::uint64_t served = 0; // the serial of the last one it took up
        bool finished = false;    // the thread has ended
    };

    Pool() = default;

    void addWorker()
    {
        Worker& worker = workers_.emplace_back();
        worker.thread = std::thread([this, &worker] { work(worker); });
    }

    std::size_t alive() const
    {
        return static_cast<std::size_t>(
            std::count_if(workers_.begin(), workers_.end(), [](const Worker& w) { return !w.finished; }));
    }

    void joinFinished()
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

    void notifyServers(Run& run)
    {
        for (Worker& worker : workers_) {
            if (worker.run.get() == &run)
                worker.parking.notify();
        }
    }

    void work(Worker& self)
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

    static void serve(Worker& self, Run& run)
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
            run.publish(feed.index(), std::move(*outcome));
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
    // its place.
    template <typename Take>
    static bool takeFrom(Run& run, Take take)
    {
        try {
            return take();
        } catch (const platform::EInOutError& error) {
            run.publish(*run.listing->count() - 1, Outcome{{}, false, error});
            return false;
        }
    }

    // Until the run has taken enough of what waits for it for this worker
    // to take further entries beyond the limit it reached, or it gives up.
    // The run wakes the workers when it reaches roomAt, the least any of
    // them waits for. Counted from that limit, not from where the run is
    // now: the run may have come so far meanwhile that it waits for the
    // very entry the limit kept back.
    static void waitForRoom(Worker& self, Run& run, std::uint64_t reached)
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
    static void sleep(Worker& self)
    {
        FileFeed::reapBackground();
        self.parking.wait(FileFeed::backgroundFd(), -1);
    }

    // What became of the feed's current entry; none when the run gave up.
    static std::optional<Outcome> match(Worker& self, Run& run, FileFeed& feed, TextSearch& search)
    {
        search.reset();
        // Named only when it is a hit or an error: the run lists nothing
        // else, and a name made here and freed on the run's thread costs
        // both threads a lock of this thread's heap.
        Outcome outcome;
        const auto waitForRing = [&] {
            if (feed.prepareWait() && !self.parking.wait(feed.waitFd(), FileFeed::kLongWaitMs))
                feed.waitedLong();
            return !run.stopped;
        };
        try {
            for (;;) {
                std::string_view bytes;
                switch (feed.read(bytes)) {
                case FileFeed::Step::Bytes:
                    if (search.feed(bytes.data(), bytes.size())) {
                        outcome.hit = true;
                        outcome.name = feed.name();
                        // Told how its open went, and closed.
                        while (feed.finish() == FileFeed::Step::Wait) {
                            if (!waitForRing())
                                return std::nullopt;
                        }
                        return outcome;
                    }
                    if (run.stopped)
                        return std::nullopt;
                    break;
                case FileFeed::Step::Wait:
                    if (!waitForRing())
                        return std::nullopt;
                    break;
                case FileFeed::Step::End:
                    outcome.hit = search.finish();
                    if (outcome.hit)
                        outcome.name = feed.name();
                    return outcome;
                case FileFeed::Step::Skip:
                    return outcome;
                }
            }
        } catch (const platform::EInOutError& error) {
            outcome.name = feed.name();
            outcome.error = error;
        }
        return outcome;
    }

    std::mutex lock_;
    std::shared_ptr<Run> current_;
    std::uint64_t runs_ = 0;
    std::size_t wanted_ = 0; // workers the last run asked for
    SearchAhead::Reading newest_;
    std::list<Worker> workers_;
    bool shutdown_ = false;
};

} // namespace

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
        run_->workers = kShareWorkers;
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
    outcome = std::move(slot.outcome);
    slot.ready = false;
    run.consumed = ++front_;
    if (front_ >= run.roomAt) {
        run.roomAt = kUnknown;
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
