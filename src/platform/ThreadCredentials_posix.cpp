#include "platform/ThreadCredentials.h"

#include <sys/prctl.h>

namespace platform {

// The kernel commits fresh credentials for this thread alone on any change
// of them, and setting the keep-capabilities flag to what it is counts as
// one. Where the flag is locked this fails, and the shared object is used.
void useOwnCredentials()
{
    const int keep = ::prctl(PR_GET_KEEPCAPS, 0, 0, 0, 0);
    if (keep >= 0)
        ::prctl(PR_SET_KEEPCAPS, keep, 0, 0, 0);
}

} // namespace platform
