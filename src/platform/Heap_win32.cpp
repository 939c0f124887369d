#include "platform/Heap.h"

namespace platform {

void returnLargeBlocks()
{
    // One process heap serves every thread, and it gives blocks of about a
    // megabyte and more a virtual allocation of their own, released when
    // they are freed.
}

} // namespace platform
