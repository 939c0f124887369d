/*
 * Turns UTF-16 and UTF-32 bytes into UTF-8 and hands out byte tables for charsets. makeDecoder()
 * picks a decoder by encoding kind; the caller feeds it blocks through decode(), which may split a
 * character anywhere, and then calls finish() for what was left over. Units that form no character
 * become kInvalidByte in the output. What is carried between blocks lives in the decoder, so
 * streams cannot share one, while byteTable() shares its tables among threads under a lock.
 */
#include "platform/core/Decoders.h"

#include <algorithm>
#include <map>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {

// Writes one to four bytes without a bounds check and returns the new end. Surrogates and values
// above 0x10FFFF must be filtered out before: U+00E9 becomes C3 A9, but D800 would be encoded just
// as readily.
char* putUtf8(char32_t c, char* o) noexcept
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

bool isHighSurrogate(char32_t u) noexcept
{
    return u >= 0xD800 && u <= 0xDBFF;
}

bool isLowSurrogate(char32_t u) noexcept
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Pairs surrogates across the calls of one stream.
class Utf16Units {
public:
    char* put(char16_t u, char* o) noexcept
    {
        // A waiting high surrogate is settled before the new unit is looked at. D83D then DE00
        // gives 0x10000 + 0xF400 + 0x200 = U+1F600; D83D then 0041 gives kInvalidByte and 'A', so
        // one call can write up to four bytes. After two high ones the second still waits for its
        // partner.
        if (high_ != 0) {
            const char32_t high = high_;
            high_ = 0;
            if (isLowSurrogate(u))
                return putUtf8(0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00), o);
            *o++ = kInvalidByte;
        }
        if (isHighSurrogate(u))
            high_ = u;
        else if (isLowSurrogate(u))
            *o++ = kInvalidByte;
        else
            o = putUtf8(u, o);
        return o;
    }

    bool pending() const noexcept { return high_ != 0; }
    char* finish(char* o) noexcept
    {
        if (high_ != 0)
            *o++ = kInvalidByte;
        high_ = 0;
        return o;
    }

private:
    char16_t high_ = 0;
};

template <bool BigEndian>
char16_t unitAt(const unsigned char* p) noexcept
{
    return BigEndian ? static_cast<char16_t>(p[0] << 8 | p[1]) : static_cast<char16_t>(p[1] << 8 | p[0]);
}

template <bool BigEndian>
class Utf16Decoder final : public Decoder {
public:
    std::size_t decode(const char* in, std::size_t n, char* out) override
    {
        const auto* p = reinterpret_cast<const unsigned char*>(in);
        const auto* const end = p + n;
        char* o = out;
        // The last block ended in the middle of a unit: its byte is joined with the first one
        // here, which also puts p back on a unit boundary. An empty block leaves the byte waiting.
        if (oddByte_ >= 0 && p < end) {
            const unsigned char unit[2] = {static_cast<unsigned char>(oddByte_), *p++};
            oddByte_ = -1;
            o = units_.put(unitAt<BigEndian>(unit), o);
        }
        while (end - p >= 2) {
            // The fast path writes past units_, so a waiting high surrogate must be settled first,
            // or its kInvalidByte would land after the ASCII text.
            if (!units_.pending())
                p = asciiGroups(p, end, o);
            // A stretch unit by unit, then the fast path is tried again.
            const auto* const stop = p + std::min<std::ptrdiff_t>((end - p) & ~std::ptrdiff_t{1}, 32);
            for (; p < stop; p += 2)
                o = units_.put(unitAt<BigEndian>(p), o);
        }
        if (p < end)
            oddByte_ = *p;
        return static_cast<std::size_t>(o - out);
    }

    std::size_t finish(char* out) override
    {
        char* o = units_.finish(out);
        if (oddByte_ >= 0)
            *o++ = kInvalidByte;
        oddByte_ = -1;
        return static_cast<std::size_t>(o - out);
    }

private:
    // Groups of 16 units that are all ASCII, narrowed 16 at a time: most
    // XML is markup, and this keeps UTF-16 about as fast as reading it.
    static const unsigned char* asciiGroups(const unsigned char* p, const unsigned char* end, char*& o) noexcept
    {
#if defined(__SSE2__)
        // Loaded as little-endian 16-bit lanes: a unit is ASCII when these bits are clear.
        const __m128i notAscii = _mm_set1_epi16(static_cast<short>(BigEndian ? 0x80FF : 0xFF80));
        const __m128i zero = _mm_setzero_si128();
        while (end - p >= 32) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
            const __m128i bits = _mm_and_si128(_mm_or_si128(a, b), notAscii);
            // One unit outside ASCII among the 16 stops the fast path before anything of this
            // group is written; the caller then takes it unit by unit.
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(bits, zero)) != 0xFFFF)
                break;
            // A big-endian 'A' (00 41) loads as 0x4100; the shift makes it 0x0041, which the pack
            // below narrows to one byte without saturating.
            if (BigEndian) {
                a = _mm_srli_epi16(a, 8);
                b = _mm_srli_epi16(b, 8);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(a, b));
            p += 32;
            o += 16;
        }
#else
        (void)end;
        (void)o;
#endif
        return p;
    }

    Utf16Units units_;
    // -1 means none; an int, since every byte value from 0 to 255 can be left over.
    int oddByte_ = -1;
};

template <bool BigEndian>
class Utf32Decoder final : public Decoder {
public:
    std::size_t decode(const char* in, std::size_t n, char* out) override
    {
        const auto* p = reinterpret_cast<const unsigned char*>(in);
        const auto* const end = p + n;
        char* o = out;
        // Completes a character split between blocks. With one byte carried and a block of five,
        // three bytes fill carry_ and the last two are carried on. If the block is too short to
        // fill it, p reaches end and the loops below do nothing.
        while (carried_ != 0 && carried_ < 4 && p < end)
            carry_[carried_++] = *p++;
        if (carried_ == 4) {
            o = put(carry_, o);
            carried_ = 0;
        }
        for (; end - p >= 4; p += 4)
            o = put(p, o);
        while (p < end)
            carry_[carried_++] = *p++;
        return static_cast<std::size_t>(o - out);
    }

    std::size_t finish(char* out) override
    {
        char* o = out;
        // One kInvalidByte stands for the whole cut-off character, whether one, two or three bytes
        // of it arrived.
        if (carried_ != 0)
            *o++ = kInvalidByte;
        carried_ = 0;
        return static_cast<std::size_t>(o - out);
    }

private:
    static char* put(const unsigned char* p, char* o) noexcept
    {
        const char32_t c = BigEndian ? char32_t{p[0]} << 24 | char32_t{p[1]} << 16 | char32_t{p[2]} << 8 | p[3]
                                     : char32_t{p[3]} << 24 | char32_t{p[2]} << 16 | char32_t{p[1]} << 8 | p[0];
        if (c > 0x10FFFF || isHighSurrogate(c) || isLowSurrogate(c)) {
            *o++ = kInvalidByte;
            return o;
        }
        return putUtf8(c, o);
    }

    unsigned char carry_[4] = {};
    std::size_t carried_ = 0;
};

} // namespace

// The input is a complete text, so a high surrogate at its end is invalid at once. The output
// needs room for up to three bytes per unit; a pair takes four for its two units.
char* utf16ToUtf8(const char16_t* in, std::size_t n, char* out) noexcept
{
    Utf16Units units;
    for (std::size_t i = 0; i < n; ++i)
        out = units.put(in[i], out);
    return units.finish(out);
}

std::unique_ptr<Decoder> makeDecoder(const Encoding& encoding)
{
    // Null means that no Decoder serves the kind, as for UTF-8 and single-byte text, so callers
    // must check. MultiByte needs a charset that is not null.
    switch (encoding.kind) {
    case EncodingKind::Utf16LE:
        return std::make_unique<Utf16Decoder<false>>();
    case EncodingKind::Utf16BE:
        return std::make_unique<Utf16Decoder<true>>();
    case EncodingKind::Utf32LE:
        return std::make_unique<Utf32Decoder<false>>();
    case EncodingKind::Utf32BE:
        return std::make_unique<Utf32Decoder<true>>();
    case EncodingKind::MultiByte:
        return sys_charsets::makeMultiByteDecoder(*encoding.charset);
    case EncodingKind::Utf8:
    case EncodingKind::SingleByte:
        break;
    }
    return nullptr;
}

const ByteTable* byteTable(const Charset& charset)
{
    static std::mutex guard;
    static std::map<const Charset*, std::unique_ptr<ByteTable>> tables;
    const std::lock_guard lock(guard);
    // The entry is made before the table is filled, so a charset that cannot be filled stays as
    // null and is not tried again. The key is the address: equal charsets at two addresses get two
    // tables.
    const auto [at, made] = tables.try_emplace(&charset);
    if (made) {
        auto table = std::make_unique<ByteTable>();
        // US-ASCII is ASCII on every system; bytes above it stand for nothing.
        if (charset.iconvName == nullptr) {
            for (std::size_t b = 0; b < table->size(); ++b)
                (*table)[b] = b < 0x80 ? static_cast<char32_t>(b) : kNoChar;
            at->second = std::move(table);
        } else if (sys_charsets::fillByteTable(charset, *table)) {
            at->second = std::move(table);
        }
    }
    // Usable after the lock is released, because entries are neither removed nor changed once
    // filled.
    return at->second.get();
}

} // namespace platform
