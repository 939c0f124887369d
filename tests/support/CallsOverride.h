#pragma once

#include "platform/ScopedRestore.h"
#include "platform/SysCalls.h"
#include "search/ahead/SearchAhead.h"

#include <chrono>
#include <thread>

namespace support {

// The table of system calls, replaced for one test's scope. Workers of a
// search that gave up may still be inside a call: the table is taken over
// and given back only once none of them works any more.
class CallsOverride : public platform::ScopedRestore<platform::sys::Calls> {
public:
    CallsOverride() : ScopedRestore(platform::sys::calls()) { untilWorkersRest(); }
    ~CallsOverride() { untilWorkersRest(); }
    CallsOverride(const CallsOverride&) = delete;
    CallsOverride& operator=(const CallsOverride&) = delete;

private:
    static void untilWorkersRest()
    {
        // A bound, not a time to meet: a worker in a stalled call comes back.
        for (int i = 0; i < 60000 && !search::SearchAhead::settled(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

} // namespace support
