// libFuzzer target for the line searcher and the text search in front of
// it: the verdict for any bytes, needle and block size must be the one of
// the slow reference, with every kernel, and so must what a hit keeps of its
// line; the encoding told from the first bytes as they come must be the one
// told from all of them.
//
// Input layout: two bytes block size (little endian, plus one), one byte
// needle length (modulo 64), the needle, then the file's bytes.

#include "search/match/LineSearcher.h"
#include "search/match/MatchKernels.h"
#include "search/text/Decoders.h"
#include "search/text/Encodings.h"
#include "search/text/LinePiece.h"
#include "search/text/TextSearch.h"
#include "support/ReferenceLines.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

using search::EncodingKind;
using search::LineSearcher;
using search::MatchKernel;
using search::TextSearch;

namespace {

[[noreturn]] void mismatch(const char* what, MatchKernel kernel, std::size_t block, bool got, bool want)
{
    std::fprintf(stderr, "%s: kernel %d, block size %zu: got %d, the reference says %d\n", what,
                 static_cast<int>(kernel), block, got, want);
    std::abort();
}

// Feeds the file in blocks of the given size, each in a heap buffer of
// exactly its size so that any read past a block's end is caught.
template <typename Searcher>
bool searchInBlocks(Searcher& searcher, std::string_view file, std::size_t block)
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

// What the text search must say of the file: the raw bytes' verdict, or
// where the encoding is not UTF-8, also that of the characters, decoded the
// slow way or all at once.
bool textReference(std::string_view file, std::string_view needle, const search::DetectedEncoding& detected)
{
    const bool raw = support::holdsNeedle(file, needle);
    const std::string_view text = file.substr(detected.bomLength);
    const search::Encoding& encoding = detected.encoding;
    switch (encoding.kind) {
    case EncodingKind::Utf8:
        return raw;
    case EncodingKind::Utf16LE:
    case EncodingKind::Utf16BE:
    case EncodingKind::Utf32LE:
    case EncodingKind::Utf32BE: {
        const bool wide = encoding.kind == EncodingKind::Utf32LE || encoding.kind == EncodingKind::Utf32BE;
        const bool big = encoding.kind == EncodingKind::Utf16BE || encoding.kind == EncodingKind::Utf32BE;
        return support::holdsNeedle(support::referenceUtf8(text, wide ? 4 : 2, big), needle);
    }
    case EncodingKind::SingleByte: {
        // Each byte as the character the charset gives it, as UTF-32; a
        // byte that stands for none is beyond U+10FFFF there.
        const search::ByteTable& table = *search::byteTable(*encoding.charset);
        std::string units;
        for (const char c : text) {
            const char32_t u = table[static_cast<unsigned char>(c)];
            for (int i = 0; i < 4; ++i)
                units += static_cast<char>(u >> (8 * i));
        }
        // Only a text that is characters has a form in the charset.
        return raw
            || (search::utf8CodePoints(needle)
                && support::holdsNeedle(support::referenceUtf8(units, 4, false), needle));
    }
    case EncodingKind::MultiByte: {
        const auto decoder = search::makeDecoder(encoding);
        std::string decoded(search::Decoder::roomFor(text.size()), '\0');
        std::size_t n = decoder->decode(text.data(), text.size(), decoded.data());
        n += decoder->finish(decoded.data() + n);
        decoded.resize(n);
        return raw || support::holdsNeedle(decoded, needle);
    }
    }
    return raw;
}

// What a hit keeps of its line must be the reference's, whatever the blocks.
void checkContext(const LineSearcher& searcher, std::string_view file, std::string_view needle, MatchKernel kernel,
                  std::size_t block)
{
    if (!searcher.found())
        return;
    if (searcher.context() != support::referenceContext(file, needle)) {
        std::fprintf(stderr, "hit context: kernel %d, block size %zu: differs from the reference\n",
                     static_cast<int>(kernel), block);
        std::abort();
    }
}

[[noreturn]] void encodingMismatch(std::size_t block)
{
    std::fprintf(stderr, "text search: block size %zu: the encoding told as the bytes came differs\n", block);
    std::abort();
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

    for (const MatchKernel kernel : search::kMatchKernels) {
        if (!search::setMatchKernel(kernel))
            continue;
        if (const std::size_t at = search::findBytes(file, needle); at != wantRaw) {
            std::fprintf(stderr, "findBytes: kernel %d: found at %zu, std::string_view::find at %zu\n",
                         static_cast<int>(kernel), at, wantRaw);
            std::abort();
        }

        LineSearcher searcher(needle);
        const bool got = searchInBlocks(searcher, file, block);
        if (got != want)
            mismatch("blocks", kernel, block, got, want);
        checkContext(searcher, file, needle, kernel, block);
        // A searcher reset for the next file must not remember the last one;
        // read whole this time, as a file smaller than one read block is.
        searcher.reset();
        const bool again = searchInBlocks(searcher, file, std::max<std::size_t>(file.size(), 1));
        if (again != want)
            mismatch("after reset", kernel, file.size(), again, want);
        checkContext(searcher, file, needle, kernel, file.size());
    }

    // The needle as both forms of the text, as on Linux.
    const search::DetectedEncoding detected = *search::detectEncoding(file, true);
    TextSearch search(search::SearchText{std::string(needle), std::string(needle)});
    const bool wantText = textReference(file, needle, detected);
    for (const MatchKernel kernel : search::kMatchKernels) {
        if (!search::setMatchKernel(kernel))
            continue;
        search.reset();
        const bool got = searchInBlocks(search, file, block) || search.finish();
        if (got != wantText)
            mismatch("text search", kernel, block, got, wantText);
        // The piece is made of whatever the hit's line holds.
        if (got && search.piece().size() > 4 * (search::kPieceChars + 2)) {
            std::fprintf(stderr, "text search: block size %zu: a piece longer than its bound\n", block);
            std::abort();
        }
        if (!search.canMatch())
            continue;
        // Told as the bytes came, before a hit or at the end.
        if (*search.encoding() != detected.encoding)
            encodingMismatch(block);
    }
    return 0;
}
