#include "search/match/FindLastByte.h"

#include <emmintrin.h>

namespace search {

// The Windows C runtime has no memrchr. Lines can be megabytes long, so the
// scan back goes 16 bytes at a time; every x86-64 processor has SSE2.
const void* findLastByte(const void* p, char c, std::size_t n) noexcept
{
    const auto* const base = static_cast<const char*>(p);
    const __m128i want = _mm_set1_epi8(c);
    std::size_t end = n;
    for (; end >= 16; end -= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + end - 16));
        const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, want)));
        if (hits != 0)
            return base + end - 16 + (31 - __builtin_clz(hits));
    }
    while (end > 0) {
        --end;
        if (base[end] == c)
            return base + end;
    }
    return nullptr;
}

} // namespace search
