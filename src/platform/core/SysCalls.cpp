#include "platform/core/SysCalls.h"

#include "platform/core/SearchAhead.h"

#include <chrono>
#include <thread>

namespace platform::sys {

namespace {
void untilWorkersRest()
{
    // A bound, not a time to meet: a worker in a stalled call comes back.
    for (int i = 0; i < 60000 && !SearchAhead::settled(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
} // namespace

CallsOverride::CallsOverride() : ScopedRestore(calls())
{
    untilWorkersRest();
}

CallsOverride::~CallsOverride()
{
    untilWorkersRest();
}

Calls& calls()
{
    static Calls table = realCalls();
    return table;
}

} // namespace platform::sys
