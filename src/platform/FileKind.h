#pragma once

#include <string>

namespace platform {

// Linux: what a reader that opens files by its own means (an io_uring) asks
// of them besides, and the flags it opens them with.

// Read-only, never a controlling terminal, and non-blocking, so that a FIFO
// put in place of a listed file cannot hang the open.
int readOnlyOpenFlags(bool followLinks);

enum class FileKind { Regular, Other, Unknown };

// What the open file is; Unknown with *error set where the system cannot
// tell (interrupted calls are made again).
FileKind fileKind(int descriptor, int* error = nullptr);
// What the entry name in folder is, a link followed; Unknown where it
// cannot be examined.
FileKind fileKindAt(int folder, const std::string& name);
// A regular file opened non-blocking is made blocking; false, changing
// nothing, where it is no regular file.
bool makeBlocking(int descriptor);
void closeDescriptor(int descriptor);

} // namespace platform
