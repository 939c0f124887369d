#include "platform/ThreadCredentials.h"

namespace platform {

// A handle holds no reference on the thread's access token.
void useOwnCredentials()
{
}

} // namespace platform
