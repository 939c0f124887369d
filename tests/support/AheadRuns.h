#pragma once

// Runs of SearchAhead driven as the window drives them: outcomes taken in
// order, a wait for the wake whenever the next is not there yet.

#include "platform/ScopedRestore.h"
#include "search/ahead/SearchAhead.h"
#include "search/feed/FileFeed.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace support {

// The text the runs of the tests search for.
inline const search::SearchText kNadel{"Nadel", "Nadel"};

// Where a test waits for the wake the workers give.
class Wakes {
public:
    std::function<void()> wake()
    {
        return [state = state_] {
            const std::lock_guard guard(state->lock);
            state->woken = true;
            state->changed.notify_all();
        };
    }
    // True when woken before the time was up.
    bool wait(std::chrono::milliseconds most)
    {
        std::unique_lock guard(state_->lock);
        const bool woken = state_->changed.wait_for(guard, most, [this] { return state_->woken; });
        state_->woken = false;
        return woken;
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        bool woken = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Every outcome up to the end, or up to `most` of them.
inline std::vector<search::SearchAhead::Outcome> takeOutcomes(search::SearchAhead& ahead, Wakes& wakes,
                                                              std::size_t most = SIZE_MAX)
{
    std::vector<search::SearchAhead::Outcome> taken;
    search::SearchAhead::Outcome outcome;
    while (taken.size() < most) {
        const search::SearchAhead::Next next = ahead.next(outcome);
        if (next == search::SearchAhead::Next::End)
            break;
        if (next == search::SearchAhead::Next::Outcome)
            taken.push_back(outcome);
        else if (ahead.prepareWait())
            wakes.wait(std::chrono::milliseconds(50));
    }
    return taken;
}

// The processor time all threads of the process have used so far.
inline std::chrono::nanoseconds processorTime()
{
#ifdef _WIN32
    FILETIME created{}, exited{}, kernel{}, user{};
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto ticks = [](FILETIME t) { return (std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return std::chrono::nanoseconds((ticks(kernel) + ticks(user)) * 100);
#else
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
#endif
}

// Until no worker searches for a run any more.
inline bool workersSettle(std::chrono::milliseconds most = std::chrono::seconds(20))
{
    const auto until = std::chrono::steady_clock::now() + most;
    while (!search::SearchAhead::settled()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A backend and a number of workers for one test.
struct AheadSetup {
    search::FileFeed::Backend backend;
    std::size_t workers;
};

class AheadOn {
public:
    explicit AheadOn(const AheadSetup& setup)
        : backend_(search::FileFeed::preferredBackend(), setup.backend)
        , workers_(search::SearchAhead::workerCount(), setup.workers)
    {
    }

private:
    platform::ScopedRestore<search::FileFeed::Backend> backend_;
    platform::ScopedRestore<std::size_t> workers_;
};

} // namespace support
