#pragma once

// The worker threads that search ahead of the runs, kept for the process's
// life.

#include "platform/Parking.h"
#include "search/ahead/SearchAhead.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace search {

class FileFeed;

class SearchAhead::Pool {
public:
    // Workers for a folder on a share, each reading with plain calls: enough
    // requests in flight to hide a round trip of a few milliseconds behind
    // the microseconds a small file takes to match (bench/RESULTS.md).
    static constexpr std::size_t kShareWorkers = 32;
    // Workers for a run on a share that checks what earlier runs found: a
    // check is one small request that holds no file open, so more of them
    // can be in flight (bench/RESULTS.md).
    static constexpr std::size_t kShareCheckWorkers = 96;

    static Pool& instance();
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // The current run, if any, gives up: nothing more is opened for it.
    void stopCurrent();
    // The run becomes the current one; workers are added up to its count.
    void start(const std::shared_ptr<Run>& run);
    // No worker serves a run any more, also none that gave up.
    bool settled();
    // The run gives up and is no longer the current one.
    void release(Run& run);
    // The run has taken enough outcomes for the workers that wait for room.
    void roomMade(Run& run);
    // The run is about to wait: where workers held up by older runs keep it
    // from being taken up, threads of its own are added.
    void nudge(Run& run);
    // The run's folder answers like a share's: as many workers as a share
    // gets, each reading few files ahead. Not where a test or the benchmark
    // set the count.
    void widen(Run& run);
    // The run's feeds read like a share's: by its folder's kind, or widened.
    bool readsAsShare(const Run& run);
    SearchAhead::Reading newestReading();

private:
    // Guarded by the pool's lock, but for parking: any thread notifies it,
    // the worker's own thread waits on it.
    struct Worker {
        std::thread thread;
        platform::Parking parking;
        std::shared_ptr<Run> run; // the one it serves now
        std::uint64_t served = 0; // the serial of the last one it took up
        bool finished = false;    // the thread has ended
    };

    Pool() = default;

    void stop(Run& run);
    void addWorker();
    std::size_t alive() const;
    void joinFinished();
    void notifyServers(Run& run);

    // The thread of a worker: serves the current run, else sleeps.
    void work(Worker& self);
    static void serve(Worker& self, Run& run);
    template <typename Take>
    static bool takeFrom(Run& run, Take take);
    static void waitForRoom(Worker& self, Run& run, std::uint64_t reached);
    static void sleep(Worker& self);

    // What became of the feed's current entry, read to its end or first hit.
    enum class Read {
        HitOpen, // a line holds the text; the file is still to be finished
        Hit,     // the last line held it; the file is done
        Miss,    // no line holds it, or it was no regular file
        Known,   // its result is the one remembered
        GaveUp,  // the run gave up meanwhile
    };
    static std::optional<Outcome> match(Worker& self, Run& run, FileFeed& feed, TextSearch& search);
    static Read readEntry(Worker& self, Run& run, FileFeed& feed, TextSearch& search);
    static bool finishEntry(Worker& self, Run& run, FileFeed& feed);
    static bool waitForRing(Worker& self, Run& run, FileFeed& feed);

    std::mutex lock_;
    // Guarded by lock_.
    std::shared_ptr<Run> current_;
    std::uint64_t runs_ = 0;
    std::size_t wanted_ = 0; // workers the last run asked for
    SearchAhead::Reading newest_;
    std::list<Worker> workers_;
    bool shutdown_ = false;
};

} // namespace search
