#pragma once

namespace platform {

// Makes the heap hand large blocks back to the system when they are freed.
// A run allocates megabytes for a large folder (its listing, its sort, a
// slot for each entry) on whichever worker gets there first; glibc's
// allocator, which otherwise raises the size it maps apart once such a block
// is freed, would then keep them in that worker's arena, so that in time
// every worker's arena held a run's worth. Call once at the start of the
// process, before its threads.
void returnLargeBlocks();

} // namespace platform
