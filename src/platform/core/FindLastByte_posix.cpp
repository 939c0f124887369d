/*
 * Searches backwards for a byte through the C library's own memrchr.
 */
#include "platform/core/FindLastByte.h"

#include <cstring>

namespace platform {

const void* findLastByte(const void* p, char c, std::size_t n) noexcept
{
    return ::memrchr(p, c, n);
}

} // namespace platform
