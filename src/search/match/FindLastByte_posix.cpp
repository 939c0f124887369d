/*
 * Leaves the search to the C library's memrchr, which compares bytes as unsigned char.
 */
#include "search/match/FindLastByte.h"

#include <cstring>

namespace search {

const void* findLastByte(const void* p, char c, std::size_t n) noexcept
{
    return ::memrchr(p, c, n);
}

} // namespace search
