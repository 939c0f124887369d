// libFuzzer target for the line searcher: the verdict for any bytes, needle
// and block size must be the one of the slow reference, with every kernel.
//
// Input layout: two bytes block size (little endian, plus one), one byte
// needle length (modulo 64), the needle, then the file's bytes.

#include "platform/core/LineSearcher.h"
#include "platform/core/MatchKernels.h"
#include "support/ReferenceLines.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

using platform::LineSearcher;
using platform::MatchKernel;

namespace {

[[noreturn]] void mismatch(const char* what, MatchKernel kernel, std::size_t block, bool got, bool want)
{
    std::fprintf(stderr, "%s: kernel %d, block size %zu: got %d, the reference says %d\n", what,
                 static_cast<int>(kernel), block, got, want);
    std::abort();
}

// Feeds the file in blocks of the given size, each in a heap buffer of
// exactly its size so that any read past a block's end is caught.
bool searchInBlocks(LineSearcher& searcher, std::string_view file, std::size_t block)
{
    bool hit = false;
    std::size_t at = 0;
    do {
        const std::size_t n = std::min(block, file.size() - at);
        const auto buffer = std::make_unique<char[]>(n);
        std::memcpy(buffer.get(), file.data() + at, n);
        const bool now = searcher.feed(buffer.get(), n);
        if (hit && !now)
            std::abort(); // a hit was forgotten
        hit = now;
        at += n;
    } while (at < file.size());
    return hit;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const std::size_t block = 1 + (std::size_t{data[0]} | std::size_t{data[1]} << 8);
    const std::size_t needleLength = std::min<std::size_t>(data[2] % 64, size - 3);
    const auto* bytes = reinterpret_cast<const char*>(data);
    const std::string_view needle(bytes + 3, needleLength);
    const std::string_view file(bytes + 3 + needleLength, size - 3 - needleLength);

    const bool want = support::holdsNeedle(file, needle);
    const std::size_t wantRaw = needle.empty() ? 0 : file.find(needle);

    for (const MatchKernel kernel : platform::kMatchKernels) {
        if (!platform::setMatchKernel(kernel))
            continue;
        if (const std::size_t at = platform::findBytes(file, needle); at != wantRaw) {
            std::fprintf(stderr, "findBytes: kernel %d: found at %zu, std::string_view::find at %zu\n",
                         static_cast<int>(kernel), at, wantRaw);
            std::abort();
        }

        LineSearcher searcher(needle);
        const bool got = searchInBlocks(searcher, file, block);
        if (got != want)
            mismatch("blocks", kernel, block, got, want);
        // A searcher reset for the next file must not remember the last one;
        // read whole this time, as a file smaller than one read block is.
        searcher.reset();
        const bool again = searchInBlocks(searcher, file, std::max<std::size_t>(file.size(), 1));
        if (again != want)
            mismatch("after reset", kernel, file.size(), again, want);
    }
    return 0;
}
