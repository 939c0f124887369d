/*
 * Holds the process-wide call table, copied from realCalls() on first use.
 */
#include "platform/SysCalls.h"

namespace platform::sys {

Calls& calls()
{
    static Calls table = realCalls();
    return table;
}

} // namespace platform::sys
