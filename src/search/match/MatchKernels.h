#pragma once

#include <cstddef>
#include <string_view>

namespace search {

// The code the substring search, and the decoders' fast path for ASCII,
// run on. The best one the processor offers is chosen at start; tests and benchmarks switch to the others to cover and
// compare each of them. The choice is process-wide.
enum class MatchKernel { Scalar, Sse2, Avx2, Avx512 };
inline constexpr MatchKernel kMatchKernels[] = {MatchKernel::Scalar, MatchKernel::Sse2, MatchKernel::Avx2,
                                                MatchKernel::Avx512};
bool matchKernelSupported(MatchKernel kernel) noexcept;
MatchKernel bestMatchKernel() noexcept;
MatchKernel matchKernel() noexcept;
// Returns false, changing nothing, when the processor lacks the kernel.
bool setMatchKernel(MatchKernel kernel) noexcept;
const char* kernelName(MatchKernel kernel) noexcept; // "scalar", "sse2", ...

// The raw substring search the line searcher is built on, exposed for
// benchmarks. Returns the offset of the first occurrence, or npos.
std::size_t findBytes(std::string_view haystack, std::string_view needle) noexcept;

// The scans the line searcher drives, one set per kernel.
namespace kernels {

// The bytes the line rules give a meaning.
inline constexpr char kLF = '\n';
inline constexpr char kCR = '\r';
inline constexpr char kCtrlZ = 26;
inline constexpr std::size_t kNone = std::string_view::npos;

// Needle positions whose bytes are compared first (the rarest ones).
struct RarePair {
    std::size_t first = 0;
    std::size_t second = 0;
};
RarePair pickRarePair(std::string_view needle);

// What a scan stops at: the first needle occurrence from `from` on, or a CR
// it watches for (cr set). The caller then searches the whole block again on
// a slower path, so the CR's place does not matter, but an occurrence must
// not be reported past one: a hit behind a Ctrl-Z sends the scan on to the
// next line, past CRs that were never looked at.
struct Event {
    std::size_t pos = kNone;
    bool cr = false;
};

// One scan of h[from, len) for the needle. plain treats every byte alike;
// anyCr also stops at any CR, loneCr at a CR not followed by LF.
using ScanFn = Event (*)(const char* h, std::size_t len, std::size_t from, std::string_view needle, RarePair pair);

struct Scans {
    ScanFn plain;
    ScanFn anyCr;
    ScanFn loneCr;
};

Scans scansFor(MatchKernel kernel);

} // namespace kernels

} // namespace search
