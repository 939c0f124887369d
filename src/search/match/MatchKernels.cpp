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
// rarest byte fall on vector boundaries: loads split across cache lines are
// slow once the text is out of the nearest caches (bench/RESULTS.md).
std::size_t alignHead(const char* h, std::size_t i, RarePair pair, std::size_t width)
{
    const std::size_t skew = reinterpret_cast<std::uintptr_t>(h + i + pair.first) % width;
    return skew == 0 ? 0 : width - skew;
}

// The packed pair filter's steps for one width, over the kWidth candidate
// starts from `at`: as bits, the starts that show both rare needle bytes at
// their offsets, and the CRs watched for (AnyCr looks in the vector loaded
// for the rarest byte, shifted by its offset; the scan covers the gap at
// the start). Where compares give vectors, anyInStep and watchedInStep test
// the two vectors from `at` in one branch. What the shape below calls gives
// plain values, so vectors never leave a function of their instruction set.
struct Sse2 {
    static constexpr std::size_t kWidth = 16;

    static __m128i load(const char* h, std::size_t at)
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + at));
    }
    static __m128i candidateLanes(const char* h, std::size_t at, std::string_view needle, RarePair pair)
    {
        return _mm_and_si128(_mm_cmpeq_epi8(load(h, at + pair.first), _mm_set1_epi8(needle[pair.first])),
                             _mm_cmpeq_epi8(load(h, at + pair.second), _mm_set1_epi8(needle[pair.second])));
    }
    template <Watch W>
    static __m128i watchedLanes(const char* h, std::size_t at, RarePair pair)
    {
        if constexpr (W == Watch::AnyCr)
            return _mm_cmpeq_epi8(load(h, at + pair.first), _mm_set1_epi8(kCR));
        else
            return _mm_andnot_si128(_mm_cmpeq_epi8(load(h, at + 1), _mm_set1_epi8(kLF)),
                                    _mm_cmpeq_epi8(load(h, at), _mm_set1_epi8(kCR)));
    }

    static std::uint64_t candidates(const char* h, std::size_t at, std::string_view needle, RarePair pair)
    {
        return static_cast<std::uint64_t>(_mm_movemask_epi8(candidateLanes(h, at, needle, pair)));
    }
    template <Watch W>
    static std::uint64_t watched(const char* h, std::size_t at, RarePair pair)
    {
        return static_cast<std::uint64_t>(_mm_movemask_epi8(watchedLanes<W>(h, at, pair)));
    }
    template <Watch W>
    static bool anyInStep(const char* h, std::size_t at, std::string_view needle, RarePair pair)
    {
        __m128i any = _mm_or_si128(candidateLanes(h, at, needle, pair), candidateLanes(h, at + kWidth, needle, pair));
        if constexpr (W != Watch::None)
            any = _mm_or_si128(any, _mm_or_si128(watchedLanes<W>(h, at, pair), watchedLanes<W>(h, at + kWidth, pair)));
        return _mm_movemask_epi8(any) != 0;
    }
    template <Watch W>
    static bool watchedInStep(const char* h, std::size_t at, RarePair pair)
    {
        return _mm_movemask_epi8(_mm_or_si128(watchedLanes<W>(h, at, pair), watchedLanes<W>(h, at + kWidth, pair)))
            != 0;
    }
};

struct Avx2 {
    static constexpr std::size_t kWidth = 32;

    __attribute__((target("avx2"))) static __m256i load(const char* h, std::size_t at)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + at));
    }
    __attribute__((target("avx2"))) static __m256i candidateLanes(const char* h, std::size_t at,
                                                                  std::string_view needle, RarePair pair)
    {
        return _mm256_and_si256(_mm256_cmpeq_epi8(load(h, at + pair.first), _mm256_set1_epi8(needle[pair.first])),
                                _mm256_cmpeq_epi8(load(h, at + pair.second), _mm256_set1_epi8(needle[pair.second])));
    }
    template <Watch W>
    __attribute__((target("avx2"))) static __m256i watchedLanes(const char* h, std::size_t at, RarePair pair)
    {
        if constexpr (W == Watch::AnyCr)
            return _mm256_cmpeq_epi8(load(h, at + pair.first), _mm256_set1_epi8(kCR));
        else
            return _mm256_andnot_si256(_mm256_cmpeq_epi8(load(h, at + 1), _mm256_set1_epi8(kLF)),
                                       _mm256_cmpeq_epi8(load(h, at), _mm256_set1_epi8(kCR)));
    }

    __attribute__((target("avx2"))) static std::uint64_t candidates(const char* h, std::size_t at,
                                                                    std::string_view needle, RarePair pair)
    {
        return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(candidateLanes(h, at, needle, pair)))};
    }
    template <Watch W>
    __attribute__((target("avx2"))) static std::uint64_t watched(const char* h, std::size_t at, RarePair pair)
    {
        return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(watchedLanes<W>(h, at, pair)))};
    }
    template <Watch W>
    __attribute__((target("avx2"))) static bool anyInStep(const char* h, std::size_t at, std::string_view needle,
                                                          RarePair pair)
    {
        __m256i any =
            _mm256_or_si256(candidateLanes(h, at, needle, pair), candidateLanes(h, at + kWidth, needle, pair));
        if constexpr (W != Watch::None)
            any = _mm256_or_si256(any,
                                  _mm256_or_si256(watchedLanes<W>(h, at, pair), watchedLanes<W>(h, at + kWidth, pair)));
        return _mm256_testz_si256(any, any) == 0;
    }
    template <Watch W>
    __attribute__((target("avx2"))) static bool watchedInStep(const char* h, std::size_t at, RarePair pair)
    {
        const __m256i crs = _mm256_or_si256(watchedLanes<W>(h, at, pair), watchedLanes<W>(h, at + kWidth, pair));
        return _mm256_testz_si256(crs, crs) == 0;
    }
};

// Compares give mask registers here, one bit a byte already.
struct Avx512 {
    static constexpr std::size_t kWidth = 64;

    __attribute__((target("avx512bw"))) static __m512i load(const char* h, std::size_t at)
    {
        return _mm512_loadu_si512(h + at);
    }

    __attribute__((target("avx512bw"))) static std::uint64_t candidates(const char* h, std::size_t at,
                                                                        std::string_view needle, RarePair pair)
    {
        return std::uint64_t{_mm512_mask_cmpeq_epi8_mask(
            _mm512_cmpeq_epi8_mask(load(h, at + pair.first), _mm512_set1_epi8(needle[pair.first])),
            load(h, at + pair.second), _mm512_set1_epi8(needle[pair.second]))};
    }
    template <Watch W>
    __attribute__((target("avx512bw"))) static std::uint64_t watched(const char* h, std::size_t at, RarePair pair)
    {
        if constexpr (W == Watch::AnyCr)
            return std::uint64_t{_mm512_cmpeq_epi8_mask(load(h, at + pair.first), _mm512_set1_epi8(kCR))};
        else
            return std::uint64_t{_mm512_mask_cmpneq_epi8_mask(
                _mm512_cmpeq_epi8_mask(load(h, at), _mm512_set1_epi8(kCR)), load(h, at + 1), _mm512_set1_epi8(kLF))};
    }
};

template <typename V, Watch W>
std::uint64_t watchedCrs(const char* h, std::size_t at, RarePair pair)
{
    if constexpr (W == Watch::None)
        return 0;
    else
        return V::template watched<W>(h, at, pair);
}

// The next window from i: the starts up to the next vector boundary on
// their own, then two vectors per branch; survivors are confirmed with
// memcmp by the caller. Two vectors' starts that do not fit one mask make a
// window each. Written once for every width and flattened into a function
// of the width's instruction set (below), so that the loop makes no calls
// and its constants stay in registers.
template <typename V, Watch W>
Window nextWindow(const char* h, std::size_t len, std::size_t i, std::string_view needle, RarePair pair)
{
    constexpr std::size_t kWidth = V::kWidth;
    constexpr std::size_t kStep = 2 * kWidth;
    const std::size_t m = needle.size();
    if (const std::size_t head = alignHead(h, i, pair, kWidth); head != 0 && i + kStep + m <= len) {
        const std::uint64_t keep = (std::uint64_t{1} << head) - 1;
        const std::uint64_t cand = V::candidates(h, i, needle, pair) & keep;
        const std::uint64_t crs = watchedCrs<V, W>(h, i, pair) & keep;
        if ((cand | crs) != 0)
            return {i, i + head, cand, crs != 0};
        i += head;
    }
    for (; i + kStep + m <= len; i += kStep) {
        if constexpr (kStep <= 64) {
            if (V::template anyInStep<W>(h, i, needle, pair)) {
                const std::uint64_t cand =
                    V::candidates(h, i, needle, pair) | V::candidates(h, i + kWidth, needle, pair) << kWidth;
                bool cr = false;
                if constexpr (W != Watch::None)
                    cr = V::template watchedInStep<W>(h, i, pair);
                return {i, i + kStep, cand, cr};
            }
        } else {
            // Compares that give masks test them as they are; two vectors'
            // starts do not fit one mask, and make a window each.
            const std::uint64_t low = V::candidates(h, i, needle, pair);
            const std::uint64_t high = V::candidates(h, i + kWidth, needle, pair);
            const std::uint64_t crLow = watchedCrs<V, W>(h, i, pair);
            const std::uint64_t crHigh = watchedCrs<V, W>(h, i + kWidth, pair);
            if ((low | high | crLow | crHigh) != 0) {
                if ((low | crLow) != 0)
                    return {i, i + kWidth, low, crLow != 0};
                return {i + kWidth, i + kStep, high, crHigh != 0};
            }
        }
    }
    return {i, i, 0, false};
}

template <Watch W>
__attribute__((flatten)) Window nextWindowSse2(const char* h, std::size_t len, std::size_t i, std::string_view needle,
                                               RarePair pair)
{
    return nextWindow<Sse2, W>(h, len, i, needle, pair);
}

template <Watch W>
__attribute__((target("avx2"), flatten)) Window nextWindowAvx2(const char* h, std::size_t len, std::size_t i,
                                                               std::string_view needle, RarePair pair)
{
    return nextWindow<Avx2, W>(h, len, i, needle, pair);
}

template <Watch W>
__attribute__((target("avx512bw"), flatten)) Window nextWindowAvx512(const char* h, std::size_t len, std::size_t i,
                                                                     std::string_view needle, RarePair pair)
{
    return nextWindow<Avx512, W>(h, len, i, needle, pair);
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

// Atomic: set by tests and benchmarks, read by every thread that searches.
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
