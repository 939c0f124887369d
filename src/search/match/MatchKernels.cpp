#include "search/match/MatchKernels.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace search {

using namespace kernels;

namespace {

// Bytes that are frequent in XML and prose, most frequent first. Candidate
// positions are filtered on the needle's rarest bytes, so that the filter
// rarely fires on text without a hit. In UTF-8, the lead byte of the
// accented Latin letters is about as frequent in German text as "b", and
// the second bytes of ä, ö, ü and ß as the rarer lowercase letters.
constexpr std::string_view kFrequent = " e\"tar=oinsl<>/dcuhmp\n\tgf.b\xc3-_:y0w1v2kx3594678\xbc\xa4\xb6\x9f"
                                       "EATSINROLCDMPjq?z!FBGUHKVWXYJQZ,;()#&'[]";

constexpr std::array<unsigned char, 256> makeRanks()
{
    std::array<unsigned char, 256> ranks{};
    for (std::size_t i = 0; i < kFrequent.size(); ++i)
        ranks[static_cast<unsigned char>(kFrequent[i])] = static_cast<unsigned char>(kFrequent.size() - i);
    return ranks;
}

constexpr std::array<unsigned char, 256> kRanks = makeRanks();

unsigned rankOf(char c)
{
    return kRanks[static_cast<unsigned char>(c)];
}

// What a scan watches for besides the needle. An occurrence that only exists
// once CRs are dropped is split by a lone CR in the raw bytes; a CR right
// before LF splits none, as no occurrence reaches over a break.
enum class Watch {
    None,   // the bytes hold no CR, or CRs are ordinary (findBytes)
    AnyCr,  // any CR: cheapest, for text that has none
    LoneCr, // a CR not followed by LF: for CR LF text
};

std::size_t firstLoneCr(const char* h, std::size_t from, std::size_t len)
{
    for (std::size_t at = from; at < len;) {
        const void* c = std::memchr(h + at, kCR, len - at);
        if (c == nullptr)
            break;
        const auto p = static_cast<std::size_t>(static_cast<const char*>(c) - h);
        if (p + 1 == len || h[p + 1] != kLF)
            return p;
        at = p + 2;
    }
    return len;
}

// Offset of the first CR watched for in [from, len), or len.
template <Watch W>
std::size_t watchedCr(const char* h, std::size_t from, std::size_t len)
{
    if constexpr (W == Watch::AnyCr) {
        const void* c = std::memchr(h + from, kCR, len - from);
        return c == nullptr ? len : static_cast<std::size_t>(static_cast<const char*>(c) - h);
    } else if constexpr (W == Watch::LoneCr) {
        return firstLoneCr(h, from, len);
    } else {
        return len;
    }
}

// memchr on the rarest needle byte, memcmp on each candidate. Also the tail
// of the vector scans.
template <Watch W>
Event scanScalar(const char* h, std::size_t len, std::size_t from, std::string_view needle, RarePair pair)
{
    const std::size_t m = needle.size();
    const std::size_t limit = watchedCr<W>(h, from, len);
    for (std::size_t i = from; i + m <= limit;) {
        const void* p = std::memchr(h + i + pair.first, needle[pair.first], limit - m + 1 - i);
        if (p == nullptr)
            break;
        const auto start = static_cast<std::size_t>(static_cast<const char*>(p) - h) - pair.first;
        if (std::memcmp(h + start, needle.data(), m) == 0)
            return {start, false};
        i = start + 1;
    }
    if (limit < len)
        return {limit, true};
    return {};
}

#if defined(__SSE2__)
// Up to 64 positions from `at` where a vector filter fired: bit j of cand
// marks a candidate start at + j; cr tells that a watched CR is near. The
// scan goes on at `next`. All zero: no window left before the tail.
struct Window {
    std::size_t at = 0;
    std::size_t next = 0;
    std::uint64_t cand = 0;
    bool cr = false;
};

// How many starts from i to take on their own so that the loads for the
// rarest byte fall on vector boundaries: loads split across cache lines halve
// the speed once the text is no longer in the nearest caches.
std::size_t alignHead(const char* h, std::size_t i, RarePair pair, std::size_t width)
{
    const std::size_t skew = reinterpret_cast<std::uintptr_t>(h + i + pair.first) % width;
    return skew == 0 ? 0 : width - skew;
}

// Packed pair filter: a run of candidate starts at once must show both rare
// needle bytes at their offsets; survivors are confirmed with memcmp. Each
// kernel tests two vectors per branch. The loops make no calls, so their
// constants stay in registers. AnyCr looks for CRs in the vector loaded for
// the rarest byte, shifted by its offset; the scan covers the gap at the
// start.
template <Watch W>
Window nextWindowSse2(const char* h, std::size_t len, std::size_t i, std::string_view needle, RarePair pair)
{
    constexpr std::size_t kStep = 32;
    const std::size_t m = needle.size();
    const __m128i want1 = _mm_set1_epi8(needle[pair.first]);
    const __m128i want2 = _mm_set1_epi8(needle[pair.second]);
    const __m128i cr = _mm_set1_epi8(kCR);
    const __m128i lf = _mm_set1_epi8(kLF);
    const auto load = [h](std::size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + at)); };
    const auto bits = [](__m128i v) { return static_cast<std::uint64_t>(_mm_movemask_epi8(v)); };
    const auto candidates = [&](std::size_t at) {
        return _mm_and_si128(_mm_cmpeq_epi8(load(at + pair.first), want1),
                             _mm_cmpeq_epi8(load(at + pair.second), want2));
    };
    const auto watched = [&](std::size_t at) {
        if constexpr (W == Watch::AnyCr)
            return _mm_cmpeq_epi8(load(at + pair.first), cr);
        else
            return _mm_andnot_si128(_mm_cmpeq_epi8(load(at + 1), lf), _mm_cmpeq_epi8(load(at), cr));
    };
    if (const std::size_t head = alignHead(h, i, pair, 16); head != 0 && i + kStep + m <= len) {
        const std::uint64_t keep = (std::uint64_t{1} << head) - 1;
        const std::uint64_t cand = bits(candidates(i)) & keep;
        std::uint64_t crs = 0;
        if constexpr (W != Watch::None)
            crs = bits(watched(i)) & keep;
        if ((cand | crs) != 0)
            return {i, i + head, cand, crs != 0};
        i += head;
    }
    for (; i + kStep + m <= len; i += kStep) {
        __m128i any = _mm_or_si128(candidates(i), candidates(i + 16));
        if constexpr (W != Watch::None)
            any = _mm_or_si128(any, _mm_or_si128(watched(i), watched(i + 16)));
        if (_mm_movemask_epi8(any) != 0) {
            const std::uint64_t cand = bits(candidates(i)) | bits(candidates(i + 16)) << 16;
            bool cr = false;
            if constexpr (W != Watch::None)
                cr = _mm_movemask_epi8(_mm_or_si128(watched(i), watched(i + 16))) != 0;
            return {i, i + kStep, cand, cr};
        }
    }
    return {i, i, 0, false};
}

// The same with 32-byte vectors.
template <Watch W>
__attribute__((target("avx2"))) Window nextWindowAvx2(const char* h, std::size_t len, std::size_t i,
                                                      std::string_view needle, RarePair pair)
{
    constexpr std::size_t kStep = 64;
    const std::size_t m = needle.size();
    const __m256i want1 = _mm256_set1_epi8(needle[pair.first]);
    const __m256i want2 = _mm256_set1_epi8(needle[pair.second]);
    const __m256i cr = _mm256_set1_epi8(kCR);
    const __m256i lf = _mm256_set1_epi8(kLF);
    const auto load = [h](std::size_t at) __attribute__((target("avx2")))
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + at));
    };
    const auto bits = [](__m256i v) __attribute__((target("avx2")))
    {
        return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(v))};
    };
    const auto candidates = [&](std::size_t at) __attribute__((target("avx2")))
    {
        return _mm256_and_si256(_mm256_cmpeq_epi8(load(at + pair.first), want1),
                                _mm256_cmpeq_epi8(load(at + pair.second), want2));
    };
    const auto watched = [&](std::size_t at) __attribute__((target("avx2")))
    {
        if constexpr (W == Watch::AnyCr)
            return _mm256_cmpeq_epi8(load(at + pair.first), cr);
        else
            return _mm256_andnot_si256(_mm256_cmpeq_epi8(load(at + 1), lf), _mm256_cmpeq_epi8(load(at), cr));
    };
    if (const std::size_t head = alignHead(h, i, pair, 32); head != 0 && i + kStep + m <= len) {
        const std::uint64_t keep = (std::uint64_t{1} << head) - 1;
        const std::uint64_t cand = bits(candidates(i)) & keep;
        std::uint64_t crs = 0;
        if constexpr (W != Watch::None)
            crs = bits(watched(i)) & keep;
        if ((cand | crs) != 0)
            return {i, i + head, cand, crs != 0};
        i += head;
    }
    for (; i + kStep + m <= len; i += kStep) {
        __m256i any = _mm256_or_si256(candidates(i), candidates(i + 32));
        if constexpr (W != Watch::None)
            any = _mm256_or_si256(any, _mm256_or_si256(watched(i), watched(i + 32)));
        if (_mm256_testz_si256(any, any) == 0) {
            const std::uint64_t cand = bits(candidates(i)) | bits(candidates(i + 32)) << 32;
            bool cr = false;
            if constexpr (W != Watch::None) {
                const __m256i crs = _mm256_or_si256(watched(i), watched(i + 32));
                cr = _mm256_testz_si256(crs, crs) == 0;
            }
            return {i, i + kStep, cand, cr};
        }
    }
    return {i, i, 0, false};
}

// The same with 64-byte vectors and mask registers.
template <Watch W>
__attribute__((target("avx512bw"))) Window nextWindowAvx512(const char* h, std::size_t len, std::size_t i,
                                                            std::string_view needle, RarePair pair)
{
    constexpr std::size_t kStep = 128;
    const std::size_t m = needle.size();
    const __m512i want1 = _mm512_set1_epi8(needle[pair.first]);
    const __m512i want2 = _mm512_set1_epi8(needle[pair.second]);
    const __m512i cr = _mm512_set1_epi8(kCR);
    const __m512i lf = _mm512_set1_epi8(kLF);
    const auto load = [h](std::size_t at) __attribute__((target("avx512bw")))
    {
        return _mm512_loadu_si512(h + at);
    };
    const auto candidates = [&](std::size_t at) __attribute__((target("avx512bw")))
    {
        return std::uint64_t{_mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(load(at + pair.first), want1),
                                                         load(at + pair.second), want2)};
    };
    const auto watched = [&](std::size_t at) __attribute__((target("avx512bw")))
    {
        if constexpr (W == Watch::AnyCr)
            return std::uint64_t{_mm512_cmpeq_epi8_mask(load(at + pair.first), cr)};
        else
            return std::uint64_t{_mm512_mask_cmpneq_epi8_mask(_mm512_cmpeq_epi8_mask(load(at), cr), load(at + 1), lf)};
    };
    if (const std::size_t head = alignHead(h, i, pair, 64); head != 0 && i + kStep + m <= len) {
        const std::uint64_t keep = (std::uint64_t{1} << head) - 1;
        const std::uint64_t cand = candidates(i) & keep;
        std::uint64_t crs = 0;
        if constexpr (W != Watch::None)
            crs = watched(i) & keep;
        if ((cand | crs) != 0)
            return {i, i + head, cand, crs != 0};
        i += head;
    }
    for (; i + kStep + m <= len; i += kStep) {
        const std::uint64_t low = candidates(i);
        const std::uint64_t high = candidates(i + 64);
        std::uint64_t crLow = 0;
        std::uint64_t crHigh = 0;
        if constexpr (W != Watch::None) {
            crLow = watched(i);
            crHigh = watched(i + 64);
        }
        if ((low | high | crLow | crHigh) != 0) {
            if ((low | crLow) != 0)
                return {i, i + 64, low, crLow != 0};
            return {i + 64, i + kStep, high, crHigh != 0};
        }
    }
    return {i, i, 0, false};
}

using NextWindowFn = Window (*)(const char*, std::size_t, std::size_t, std::string_view, RarePair);

template <Watch W, NextWindowFn NextWindow>
Event scanVector(const char* h, std::size_t len, std::size_t from, std::string_view needle, RarePair pair)
{
    if constexpr (W == Watch::AnyCr) {
        const std::size_t gap = std::min(pair.first, len - from);
        if (gap != 0 && std::memchr(h + from, kCR, gap) != nullptr)
            return {from, true};
    }
    for (std::size_t i = from;;) {
        const Window w = NextWindow(h, len, i, needle, pair);
        if (w.next == w.at)
            return scanScalar<W>(h, len, w.at, needle, pair);
        if (w.cr)
            return {w.at, true};
        for (std::uint64_t cand = w.cand; cand != 0; cand &= cand - 1) {
            const std::size_t start = w.at + static_cast<unsigned>(__builtin_ctzll(cand));
            if (std::memcmp(h + start, needle.data(), needle.size()) == 0)
                return {start, false};
        }
        i = w.next;
    }
}
#endif

std::atomic<MatchKernel>& selectedKernel()
{
    static std::atomic<MatchKernel> kernel{bestMatchKernel()};
    return kernel;
}

} // namespace

namespace kernels {

RarePair pickRarePair(std::string_view needle)
{
    RarePair pair;
    for (std::size_t i = 1; i < needle.size(); ++i) {
        if (rankOf(needle[i]) < rankOf(needle[pair.first]))
            pair.first = i;
    }
    pair.second = pair.first == 0 && needle.size() > 1 ? 1 : 0;
    for (std::size_t i = 0; i < needle.size(); ++i) {
        if (i != pair.first && rankOf(needle[i]) < rankOf(needle[pair.second]))
            pair.second = i;
    }
    return pair;
}

Scans scansFor(MatchKernel kernel)
{
    switch (kernel) {
#if defined(__SSE2__)
    case MatchKernel::Avx512:
        return {&scanVector<Watch::None, &nextWindowAvx512<Watch::None>>,
                &scanVector<Watch::AnyCr, &nextWindowAvx512<Watch::AnyCr>>,
                &scanVector<Watch::LoneCr, &nextWindowAvx512<Watch::LoneCr>>};
    case MatchKernel::Avx2:
        return {&scanVector<Watch::None, &nextWindowAvx2<Watch::None>>,
                &scanVector<Watch::AnyCr, &nextWindowAvx2<Watch::AnyCr>>,
                &scanVector<Watch::LoneCr, &nextWindowAvx2<Watch::LoneCr>>};
    case MatchKernel::Sse2:
        return {&scanVector<Watch::None, &nextWindowSse2<Watch::None>>,
                &scanVector<Watch::AnyCr, &nextWindowSse2<Watch::AnyCr>>,
                &scanVector<Watch::LoneCr, &nextWindowSse2<Watch::LoneCr>>};
#endif
    default:
        return {&scanScalar<Watch::None>, &scanScalar<Watch::AnyCr>, &scanScalar<Watch::LoneCr>};
    }
}

} // namespace kernels

bool matchKernelSupported(MatchKernel kernel) noexcept
{
    switch (kernel) {
    case MatchKernel::Scalar:
        return true;
#if defined(__SSE2__)
    case MatchKernel::Sse2:
        return true;
    case MatchKernel::Avx2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
    case MatchKernel::Avx512:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512bw");
#endif
    default:
        return false;
    }
}

MatchKernel bestMatchKernel() noexcept
{
    for (const MatchKernel k : {MatchKernel::Avx512, MatchKernel::Avx2, MatchKernel::Sse2}) {
        if (matchKernelSupported(k))
            return k;
    }
    return MatchKernel::Scalar;
}

const char* kernelName(MatchKernel kernel) noexcept
{
    switch (kernel) {
    case MatchKernel::Sse2:
        return "sse2";
    case MatchKernel::Avx2:
        return "avx2";
    case MatchKernel::Avx512:
        return "avx512";
    default:
        return "scalar";
    }
}

MatchKernel matchKernel() noexcept
{
    return selectedKernel().load(std::memory_order_relaxed);
}

bool setMatchKernel(MatchKernel kernel) noexcept
{
    if (!matchKernelSupported(kernel))
        return false;
    selectedKernel().store(kernel, std::memory_order_relaxed);
    return true;
}

std::size_t findBytes(std::string_view haystack, std::string_view needle) noexcept
{
    const std::size_t m = needle.size();
    if (m == 0)
        return 0;
    if (m > haystack.size())
        return kNone;
    if (m == 1) {
        const void* p = std::memchr(haystack.data(), needle[0], haystack.size());
        return p == nullptr ? kNone : static_cast<std::size_t>(static_cast<const char*>(p) - haystack.data());
    }
    const Scans scans = scansFor(matchKernel());
    return scans.plain(haystack.data(), haystack.size(), 0, needle, pickRarePair(needle)).pos;
}

} // namespace search
