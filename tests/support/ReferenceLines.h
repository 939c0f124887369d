#pragma once

#include "search/match/LineSearcher.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// The line rules spelled out the slow, obvious way, to check the fast
// searcher against: drop every CR, split at LF, cut each line at its first
// Ctrl-Z, look for the needle in each line.
inline bool holdsNeedle(std::string_view stream, std::string_view needle)
{
    if (needle.empty())
        return false;
    std::string text;
    for (const char c : stream) {
        if (c != '\r')
            text.push_back(c);
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::size_t cut = line.find('\x1a');
        if (cut != std::string::npos)
            line.resize(cut);
        if (line.find(needle) != std::string::npos)
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

// The first hit's line around it, the same slow way: the first line that
// holds the needle, at its first place there, with up to keep bytes either
// side. The line's end is seen at an LF or a Ctrl-Z, never at the end of
// the stream (more could follow).
inline std::optional<search::LineSearcher::HitContext>
referenceContext(std::string_view stream, std::string_view needle,
                 std::size_t keep = search::LineSearcher::kContextBytes)
{
    using Edge = search::LineSearcher::Edge;
    if (needle.empty())
        return std::nullopt;
    std::string text;
    for (const char c : stream) {
        if (c != '\r')
            text.push_back(c);
    }
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        bool lineEndSeen = end != std::string::npos;
        if (const std::size_t cut = line.find('\x1a'); cut != std::string::npos) {
            line.resize(cut);
            lineEndSeen = true;
        }
        if (const std::size_t at = line.find(needle); at != std::string::npos) {
            search::LineSearcher::HitContext context;
            const std::size_t from = at - std::min(at, keep);
            context.bytes = line.substr(from, at - from);
            context.before = from > 0 ? Edge::Cut : Edge::LineEnd;
            context.hitAt = context.bytes.size();
            context.hitLength = needle.size();
            context.bytes += needle;
            const std::size_t rest = line.size() - at - needle.size();
            context.bytes += line.substr(at + needle.size(), std::min(rest, keep));
            context.after = rest > keep ? Edge::Cut : lineEndSeen ? Edge::LineEnd : Edge::Unseen;
            return context;
        }
        if (end == std::string::npos)
            return std::nullopt;
        start = end + 1;
    }
}

// UTF-16 or UTF-32 bytes to UTF-8 the slow, obvious way; a unit that is
// no character (a surrogate without its other half, a value beyond
// U+10FFFF, bytes left over at the end) becomes 0xFF.
inline std::string referenceUtf8(std::string_view bytes, std::size_t unitWidth, bool bigEndian)
{
    std::vector<char32_t> units;
    for (std::size_t at = 0; at + unitWidth <= bytes.size(); at += unitWidth) {
        char32_t u = 0;
        for (std::size_t i = 0; i < unitWidth; ++i) {
            const auto b = static_cast<unsigned char>(bytes[at + i]);
            u |= char32_t{b} << (8 * (bigEndian ? unitWidth - 1 - i : i));
        }
        units.push_back(u);
    }
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (unitWidth == 2 && c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00
            && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            out += '\xff';
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    if (bytes.size() % unitWidth != 0)
        out += '\xff';
    return out;
}

} // namespace support
