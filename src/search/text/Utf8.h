#pragma once

#include <cstddef>

namespace search {

inline bool isUtf8Continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// One UTF-8 character at the start of p[0, n), n > 0. An overlong form, a
// surrogate, a code point past U+10FFFF, a stray continuation byte and a
// sequence cut short are invalid: U+FFFD, as long as the bytes that began
// it (one for a byte that begins none).
struct Utf8Char {
    char32_t c = 0xFFFD;
    std::size_t length = 1;
    bool invalid = false;
    bool incomplete = false; // the bytes end inside it
};

// Inline: name keys decode every name of a folder with it.
inline Utf8Char utf8CharAt(const unsigned char* p, std::size_t n)
{
    constexpr char32_t kReplacement = 0xFFFD;
    const unsigned char lead = p[0];
    if (lead < 0x80)
        return {lead, 1, false, false};
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2
        : lead >= 0xE0 && lead <= 0xEF                      ? 3
        : lead >= 0xF0 && lead <= 0xF4                      ? 4
                                                            : 0;
    if (length == 0)
        return {kReplacement, 1, true, false};
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if (i == n)
            return {kReplacement, i, true, true};
        if (!isUtf8Continuation(p[i]))
            return {kReplacement, i, true, false};
        c = c << 6 | (p[i] & 0x3F);
    }
    const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return {kReplacement, length, true, false};
    return {c, length, false, false};
}

// The UTF-8 of c, a code point, at o; past it returned. Inline: the
// decoders write every character with it.
inline char* putUtf8(char32_t c, char* o) noexcept
{
    if (c < 0x80) {
        *o++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *o++ = static_cast<char>(0xC0 | c >> 6);
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *o++ = static_cast<char>(0xE0 | c >> 12);
        *o++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *o++ = static_cast<char>(0xF0 | c >> 18);
        *o++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
        *o++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return o;
}

} // namespace search
