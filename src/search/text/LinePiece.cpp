/*
 * Turns the bytes kept around a search hit into the short UTF-8 text shown to the user.
 * decodeParts splits the context at the hit and decodes the three parts to code points, by byte
 * table, decoder or UTF-8. shownPiece then clips and trims whole code points, so no character is
 * split, and encodes the result again. The decoder carries state between calls, so it is flushed
 * before the first part and after each one. holdsInvalidUtf8 stands apart and scans the raw bytes.
 */
#include "search/text/LinePiece.h"

#include "search/text/Decoders.h"
#include "search/text/Utf8.h"

#include <string_view>

namespace search {

namespace {

using Edge = LineSearcher::Edge;

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// UTF-8 to code points, an invalid sequence as U+FFFD. Where the bytes
// were cut out of a longer line, a character cut in two at that end is
// left out.
void appendUtf8(std::string_view bytes, bool cutStart, bool cutEnd, std::u32string& out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    // A character has at most three continuation bytes, so a fourth cannot belong to the cut one
    // and becomes U+FFFD.
    while (cutStart && i < n && i < 3 && isUtf8Continuation(p[i]))
        ++i;
    while (i < n) {
        const Utf8Char ch = utf8CharAt(p + i, n - i);
        if (ch.incomplete && cutEnd)
            return;
        out.push_back(ch.c);
        i += ch.length;
    }
}

void appendSingleBytes(std::string_view bytes, const ByteTable& table, std::u32string& out)
{
    for (const char b : bytes) {
        const char32_t c = table[static_cast<unsigned char>(b)];
        out.push_back(c == kNoChar ? kReplacement : c);
    }
}

// Where a character surely begins in bytes of a multi-byte charset cut out
// of a longer line: at a byte that is never the second or a later byte of a
// character in any of them (below '0', or one of ":;<=>?"). Past the end
// where there is none.
std::size_t multiByteStart(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // For the bytes 81 41 20 42 this returns 2: the first two could be halves of a character,
        // 20 cannot.
        if (b < 0x30 || (b >= 0x3A && b <= 0x3F))
            return i;
    }
    return bytes.size();
}

void appendMultiBytes(std::string_view bytes, Decoder& decoder, bool keepIncomplete, std::u32string& out)
{
    std::string utf8(Decoder::roomFor(bytes.size()), '\0');
    std::size_t n = decoder.decode(bytes.data(), bytes.size(), utf8.data());
    // Called even when its output is dropped, or a half-read character would run into the next
    // part.
    const std::size_t left = decoder.finish(utf8.data() + n);
    if (keepIncomplete)
        n += left;
    appendUtf8(std::string_view(utf8.data(), n), false, false, out);
}

// The three parts of the context as code points.
struct Parts {
    std::u32string before;
    std::u32string hit;
    std::u32string after;
    bool cutBefore = false;
    bool cutAfter = false;
};

Parts decodeParts(const LineSearcher::HitContext& context, const Encoding& encoding, Decoder* decoder)
{
    const std::string_view all(context.bytes);
    std::string_view before = all.substr(0, context.hitAt);
    const std::string_view hit = all.substr(context.hitAt, context.hitLength);
    const std::string_view after = all.substr(context.hitAt + context.hitLength);
    Parts parts;
    parts.cutBefore = context.before != Edge::LineEnd;
    parts.cutAfter = context.after == Edge::Cut;
    // An edge that is neither LineEnd nor Cut gets no ellipsis, yet its last character may be
    // partial, so this is kept apart from cutAfter.
    const bool afterEnds = context.after == Edge::LineEnd;
    const ByteTable* table = encoding.kind == EncodingKind::SingleByte ? byteTable(*encoding.charset) : nullptr;
    if (table != nullptr) {
        appendSingleBytes(before, *table, parts.before);
        appendSingleBytes(hit, *table, parts.hit);
        appendSingleBytes(after, *table, parts.after);
    } else if (encoding.kind == EncodingKind::MultiByte && decoder != nullptr) {
        // Takes what the decoder still carries from earlier input, which would otherwise come out
        // in front of the first part.
        char dropped[Decoder::roomFor(0)];
        decoder->finish(dropped);
        if (parts.cutBefore) {
            const std::size_t start = multiByteStart(before);
            before.remove_prefix(start);
        }
        appendMultiBytes(before, *decoder, false, parts.before);
        appendMultiBytes(hit, *decoder, true, parts.hit);
        appendMultiBytes(after, *decoder, afterEnds, parts.after);
    } else {
        // Also reached when a single-byte charset has no table or a multi-byte one no decoder.
        appendUtf8(before, parts.cutBefore, false, parts.before);
        appendUtf8(hit, false, false, parts.hit);
        appendUtf8(after, false, !afterEnds, parts.after);
    }
    return parts;
}

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

void appendShown(std::u32string_view chars, std::string& out)
{
    for (char32_t c : chars) {
        if (isControl(c))
            c = U' ';
        char bytes[4];
        // putUtf8 returns the end of what it wrote, so this appends a range of one to four bytes.
        out.append(bytes, putUtf8(c, bytes));
    }
}

bool isBlank(char32_t c)
{
    return c == U' ' || isControl(c);
}

} // namespace

std::string shownPiece(const LineSearcher::HitContext& context, const Encoding& encoding, Decoder* decoder)
{
    Parts parts = decodeParts(context, encoding, decoder);
    std::u32string_view before(parts.before);
    std::u32string_view hit(parts.hit);
    std::u32string_view after(parts.after);
    bool cutBefore = parts.cutBefore;
    bool cutAfter = parts.cutAfter;
    // A text longer than the piece leaves no room on either side.
    if (hit.size() > kPieceChars) {
        hit = hit.substr(0, kPieceChars);
        cutBefore = cutBefore || !before.empty();
        cutAfter = true;
        before = after = {};
    }
    // Cannot underflow, as the hit was clipped above. A hit of 20 leaves 50 a side, capped at 40;
    // a hit of 100 leaves 10.
    const std::size_t side = std::min(kPieceSideChars, (kPieceChars - hit.size()) / 2);
    if (before.size() > side) {
        before.remove_prefix(before.size() - side);
        cutBefore = true;
    }
    if (after.size() > side) {
        after = after.substr(0, side);
        cutAfter = true;
    }
    // Done after clipping, which can bring a blank to the outer end. Sets no cut flag, so
    // indentation alone brings no ellipsis.
    while (!before.empty() && isBlank(before.front()))
        before.remove_prefix(1);
    while (!after.empty() && isBlank(after.back()))
        after.remove_suffix(1);
    std::string shown;
    if (cutBefore)
        shown += kEllipsis;
    appendShown(before, shown);
    appendShown(hit, shown);
    appendShown(after, shown);
    if (cutAfter)
        shown += kEllipsis;
    return shown;
}

bool holdsInvalidUtf8(const LineSearcher::HitContext& context)
{
    const auto* p = reinterpret_cast<const unsigned char*>(context.bytes.data());
    const std::size_t n = context.bytes.size();
    std::size_t i = 0;
    while (context.before != Edge::LineEnd && i < n && i < 3 && isUtf8Continuation(p[i]))
        ++i;
    while (i < n) {
        const Utf8Char ch = utf8CharAt(p + i, n - i);
        // A character cut short is flagged both invalid and incomplete; it counts only where the
        // line really ends there.
        if (ch.invalid && !(ch.incomplete && context.after != Edge::LineEnd))
            return true;
        i += ch.length;
    }
    return false;
}

} // namespace search
