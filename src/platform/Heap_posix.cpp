#include "platform/Heap.h"

#include <cstdlib> // defines __GLIBC__ where it is glibc
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace platform {

void returnLargeBlocks()
{
#ifdef __GLIBC__
    // A fixed bound: a read block (256 KiB) and everything larger is mapped
    // apart, and unmapped when freed.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

} // namespace platform
