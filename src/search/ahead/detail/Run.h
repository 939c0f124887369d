#pragma once

// What one run shares with the workers that search for it.

#include "search/ahead/SearchAhead.h"
#include "search/feed/ListedEntries.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace search {

struct SearchAhead::Run {
    static constexpr std::uint64_t kUnknown = UINT64_MAX;

    // An entry's outcome on its way to the run: written by the worker that
    // took the entry, then published through ready; the run reads it once
    // ready is set and clears ready as it takes it.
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

    // Fixed before any worker takes the run up.
    std::shared_ptr<ListedEntries> listing = std::make_shared<ListedEntries>(); // its own lock
    const SearchText text;
    const std::function<void()> wake;
    const std::chrono::steady_clock::time_point started;
    // Fixed before any worker takes the run up: the folder is on a share by
    // its kind (ListedEntries::onShare).
    bool share = false;

    // Atomic: set under the pool's lock as the run gives up; read by the
    // workers and the run without it.
    std::atomic<bool> stopped{false};
    // Atomic: the entries, once the listing has ended; set once, for an
    // empty folder before any worker starts or by the worker that finds the
    // end, and read by the run.
    std::atomic<std::uint64_t> total{kUnknown};
    // Atomic: the run has taken the outcomes below; written by the run, read
    // by the workers.
    std::atomic<std::uint64_t> consumed{0};
    // Atomic: the run waits for wake, for the outcome of entry wakeAt; both
    // set by the run, waiting cleared by whichever thread wakes it.
    std::atomic<bool> waiting{false};
    std::atomic<std::uint64_t> wakeAt{0};
    // Atomic: a worker waits for consumed to reach it (the least of them);
    // lowered by the workers, reset by the run as it gets there.
    std::atomic<std::uint64_t> roomAt{kUnknown};
    // Guarded by the pool's lock: its number among the runs, the workers it
    // may have and those that took it up, and whether its folder turned out
    // to answer like a share's.
    std::uint64_t serial = 0;
    std::size_t workers;
    std::size_t serving = 0;
    bool widened = false;
    // At most kAhead outcomes beyond the one the run takes next.
    std::unique_ptr<Slot[]> slots{new Slot[kAhead]};

    std::uint64_t limit() const { return consumed.load() + kAhead; }

    void publish(std::uint64_t index, Outcome&& outcome)
    {
        Slot& slot = slots[index % kAhead];
        // The piece is copied into a buffer that goes back and forth between
        // the slot and the run (see SearchAhead::next): one made here and
        // freed on the run's thread would lock this worker's heap from both
        // sides, once for every hit.
        std::string piece = std::move(slot.outcome.piece);
        piece.assign(outcome.piece);
        outcome.piece = std::move(piece);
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

} // namespace search
