#pragma once

// What one run shares with the workers that search for it.

#include "search/ahead/SearchAhead.h"
#include "search/feed/ListedEntries.h"
#include "search/known/Memo.h"
#include "search/known/Recall.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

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
    // Beside an entry's slot, for the memory where the run has one: the
    // entry's record there, and what its reader learned. Apart, so that a
    // run without it writes no more than its outcomes.
    struct Taught {
        std::uint32_t record = Memo::kNoRecord;
        Learned learned;
    };

    // A slot for each entry, by its number in the listing: workers take
    // entries in the order the folder is read until the name order is
    // known, so an outcome may come long before its place. Made in chunks
    // as the workers reach them, each twice the one before (the first 1024
    // slots), so that their addresses stay put while more are made.
    template <typename Slot>
    class Slots {
    public:
        Slots() = default;
        Slots(const Slots&) = delete;
        Slots& operator=(const Slots&) = delete;
        ~Slots()
        {
            for (std::atomic<Slot*>& chunk : chunks_)
                delete[] chunk.load();
        }

        // A worker's: makes its chunk where none is yet, once (a chunk of a
        // large folder is megabytes).
        Slot& at(std::uint64_t index)
        {
            const auto [chunk, offset] = locate(index);
            Slot* slots = chunks_[chunk].load();
            if (slots == nullptr) {
                const std::lock_guard guard(making_);
                slots = chunks_[chunk].load();
                if (slots == nullptr) {
                    slots = new Slot[std::size_t{1} << (chunk + kFirstBits)];
                    chunks_[chunk].store(slots);
                }
            }
            return slots[offset];
        }
        // The run's: null where no worker has reached its chunk.
        Slot* find(std::uint64_t index) const
        {
            const auto [chunk, offset] = locate(index);
            Slot* slots = chunks_[chunk].load();
            return slots != nullptr ? slots + offset : nullptr;
        }

    private:
        static constexpr unsigned kFirstBits = 10;

        static std::pair<unsigned, std::uint64_t> locate(std::uint64_t index)
        {
            const std::uint64_t biased = index + (std::uint64_t{1} << kFirstBits);
            const auto chunk = static_cast<unsigned>(std::bit_width(biased)) - 1 - kFirstBits;
            return {chunk, biased - (std::uint64_t{1} << (chunk + kFirstBits))};
        }

        // Atomic: made under making_, read without it.
        std::array<std::atomic<Slot*>, 64 - kFirstBits> chunks_{};
        std::mutex making_;
    };

    Run(const SearchText& searchText, std::function<void()> wakeRun, std::size_t workerCount)
        : text(searchText)
        , wake(std::move(wakeRun))
        , started(std::chrono::steady_clock::now())
        , workers(workerCount)
    {
    }

    // Fixed before any worker takes the run up. Once its name order is
    // known, the run is woken to take the entries in it.
    std::shared_ptr<ListedEntries> listing = std::make_shared<ListedEntries>([this] { wakeRun(); }); // its own lock
    const SearchText text;
    const std::function<void()> wake;
    const std::chrono::steady_clock::time_point started;
    // Fixed before any worker takes the run up: what earlier runs found,
    // none where nothing is remembered.
    std::shared_ptr<Recall> recall;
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
    // Atomic: how many of the entries handed out in name order the run has
    // taken (ListedEntries::take's limit); written by the run, read by the
    // workers.
    std::atomic<std::uint64_t> consumed{0};
    // Atomic: the run waits for wake, for the outcome of the entry numbered
    // wakeAt (kUnknown while the name order is not known); both set by the
    // run, waiting cleared by whichever thread wakes it.
    std::atomic<bool> waiting{false};
    std::atomic<std::uint64_t> wakeAt{0};
    // Held while a wake is sent (rarely: only while the run waits).
    std::mutex wakeLock;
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
    Slots<Slot> slots;
    Slots<Taught> taught;
    // The run's: the slot handBack gives the next buffer to.
    std::uint64_t nextSpare = 0;

    // Once the name order is known, workers take no entry in it kAhead or
    // more beyond those the run has taken.
    std::uint64_t limit() const { return consumed.load() + kAhead; }

    // The slot of the entry at this place of name order; none while that
    // order is not known, or while no worker has come near the entry.
    Slot* slotAt(std::uint64_t place) const
    {
        const std::optional<std::uint64_t> index = listing->indexAt(place);
        return index ? slots.find(*index) : nullptr;
    }

    // The run's: a piece buffer it is done with goes to the slot of an entry
    // no worker may take before the run has taken more (the first beyond the
    // bound, then on), for the outcome written there. Each slot is written
    // once, so that is how the buffers go round, as they did in a ring.
    void handBack(std::string spare, std::uint64_t takenInOrder)
    {
        if (spare.capacity() <= std::string().capacity())
            return;
        nextSpare = std::max(nextSpare, listing->readAhead() + takenInOrder + kAhead);
        if (nextSpare < listing->entries())
            slots.at(nextSpare++).outcome.piece = std::move(spare);
    }

    void publish(std::uint64_t index, Outcome&& outcome, std::uint32_t record, const Learned& learned)
    {
        if (recall) {
            Taught& taught = this->taught.at(index);
            taught.record = record;
            taught.learned = learned;
        }
        Slot& slot = slots.at(index);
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
        const std::lock_guard guard(wakeLock);
        if (waiting.exchange(false))
            wake();
    }

    // The run gave up: no wake comes once this returns, also none that a
    // worker had begun, so that none reaches a thread that left its event
    // loop, or a program that destroyed its event dispatcher.
    void endWakes()
    {
        const std::lock_guard guard(wakeLock);
        waiting = false;
    }
};

} // namespace search
