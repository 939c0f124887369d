#include "search/text/Decoders.h"

#include "platform/Charsets.h"
#include "search/match/MatchKernels.h"
#include "search/text/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace search {

namespace {

bool isHighSurrogate(char32_t u) noexcept
{
    return u >= 0xD800 && u <= 0xDBFF;
}

bool isLowSurrogate(char32_t u) noexcept
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

// One UTF-16 unit to UTF-8; high holds a high surrogate until its low half
// comes. Kept by the caller in a local, so that it stays in a register
// while the output is written.
char* putUnit(char16_t u, char16_t& high, char* o) noexcept
{
    if (high != 0) {
        const char32_t first = high;
        high = 0;
        if (isLowSurrogate(u))
            return putUtf8(0x10000 + ((first - 0xD800) << 10) + (u - 0xDC00), o);
        *o++ = kInvalidByte;
    }
    if (isHighSurrogate(u))
        high = u;
    else if (isLowSurrogate(u))
        *o++ = kInvalidByte;
    else
        o = putUtf8(u, o);
    return o;
}

char* finishUnits(char16_t& high, char* o) noexcept
{
    if (high != 0)
        *o++ = kInvalidByte;
    high = 0;
    return o;
}

template <bool BigEndian>
char16_t unitAt(const unsigned char* p) noexcept
{
    return BigEndian ? static_cast<char16_t>(p[0] << 8 | p[1]) : static_cast<char16_t>(p[1] << 8 | p[0]);
}

// The ASCII units from p on, narrowed to bytes many at a time, up to the
// first unit that is not ASCII: most XML is markup, and this keeps decoding
// UTF-16 close to the cost of reading it. A group's bytes after that unit
// are written too; what follows overwrites them. Run on the kernel the
// matcher runs on, so that tests switching kernels cover each.
using AsciiRun = const unsigned char* (*)(const unsigned char* p, const unsigned char* end, char*& o);

template <bool BigEndian>
const unsigned char* asciiRunScalar(const unsigned char* p, const unsigned char*, char*&) noexcept
{
    return p;
}

#if defined(__SSE2__)
// Loaded as little-endian 16-bit lanes, a unit is ASCII when these bits are clear.
template <bool BigEndian>
constexpr short kNotAscii = static_cast<short>(BigEndian ? 0x80FF : 0xFF80);

// One step of each width: the kUnits units of two vectors from p narrowed
// to bytes at o, and two bits a unit, set where the unit is ASCII. Vectors
// never leave a function of their instruction set.
struct Sse2Units {
    static constexpr std::size_t kUnits = 16;

    template <bool BigEndian>
    static std::uint64_t narrow(const unsigned char* p, char* o) noexcept
    {
        const __m128i notAscii = _mm_set1_epi16(kNotAscii<BigEndian>);
        const __m128i zero = _mm_setzero_si128();
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const auto asciiA =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(a, notAscii), zero)));
        const auto asciiB =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(b, notAscii), zero)));
        if (BigEndian) {
            a = _mm_srli_epi16(a, 8);
            b = _mm_srli_epi16(b, 8);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(a, b));
        return asciiA | asciiB << 16;
    }
};

struct Avx2Units {
    static constexpr std::size_t kUnits = 32;

    template <bool BigEndian>
    __attribute__((target("avx2"))) static std::uint64_t narrow(const unsigned char* p, char* o) noexcept
    {
        const __m256i notAscii = _mm256_set1_epi16(kNotAscii<BigEndian>);
        const __m256i zero = _mm256_setzero_si256();
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const auto asciiA =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_and_si256(a, notAscii), zero)));
        const auto asciiB =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_and_si256(b, notAscii), zero)));
        if (BigEndian) {
            a = _mm256_srli_epi16(a, 8);
            b = _mm256_srli_epi16(b, 8);
        }
        // The pack works within 128-bit lanes: its quarters come as a0 b0 a1 b1.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), packed);
        return asciiA | std::uint64_t{asciiB} << 32;
    }
};

// The run written once for every width, flattened into a function of the
// width's instruction set (below) so that the loop makes no calls.
template <typename V, bool BigEndian>
const unsigned char* asciiRun(const unsigned char* p, const unsigned char* end, char*& o) noexcept
{
    constexpr std::uint64_t kAllAscii = ~std::uint64_t{0} >> (64 - 2 * V::kUnits);
    while (end - p >= static_cast<std::ptrdiff_t>(2 * V::kUnits)) {
        const std::uint64_t ascii = V::template narrow<BigEndian>(p, o);
        if (ascii != kAllAscii) {
            const auto units = static_cast<std::size_t>(__builtin_ctzll(~ascii)) / 2;
            o += units;
            return p + 2 * units;
        }
        p += 2 * V::kUnits;
        o += V::kUnits;
    }
    return p;
}

template <bool BigEndian>
__attribute__((flatten)) const unsigned char* asciiRunSse2(const unsigned char* p, const unsigned char* end,
                                                           char*& o) noexcept
{
    return asciiRun<Sse2Units, BigEndian>(p, end, o);
}

// The tail shorter than its step goes on with the narrower one.
template <bool BigEndian>
__attribute__((target("avx2"), flatten)) const unsigned char* asciiRunAvx2(const unsigned char* p,
                                                                           const unsigned char* end, char*& o) noexcept
{
    return asciiRunSse2<BigEndian>(asciiRun<Avx2Units, BigEndian>(p, end, o), end, o);
}
#endif

template <bool BigEndian>
AsciiRun asciiRunFor(MatchKernel kernel) noexcept
{
    switch (kernel) {
#if defined(__SSE2__)
    case MatchKernel::Sse2:
        return asciiRunSse2<BigEndian>;
    case MatchKernel::Avx2:
    case MatchKernel::Avx512:
        return asciiRunAvx2<BigEndian>;
#endif
    default:
        return asciiRunScalar<BigEndian>;
    }
}

template <bool BigEndian>
class Utf16Decoder final : public Decoder {
public:
    std::size_t decode(const char* in, std::size_t n, char* out) override
    {
        const auto* p = reinterpret_cast<const unsigned char*>(in);
        const auto* const end = p + n;
        char* o = out;
        char16_t high = high_;
        const AsciiRun asciiRun = asciiRunFor<BigEndian>(matchKernel());
        if (oddByte_ >= 0 && p < end) {
            const unsigned char unit[2] = {static_cast<unsigned char>(oddByte_), *p++};
            oddByte_ = -1;
            o = putUnit(unitAt<BigEndian>(unit), high, o);
        }
        while (end - p >= 2) {
            if (high == 0) {
                p = asciiRun(p, end, o);
                if (end - p < 2)
                    break;
            }
            o = putUnit(unitAt<BigEndian>(p), high, o);
            p += 2;
        }
        if (p < end)
            oddByte_ = *p;
        high_ = high;
        return static_cast<std::size_t>(o - out);
    }

    std::size_t finish(char* out) override
    {
        char* o = finishUnits(high_, out);
        if (oddByte_ >= 0)
            *o++ = kInvalidByte;
        oddByte_ = -1;
        return static_cast<std::size_t>(o - out);
    }

private:
    char16_t high_ = 0;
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

platform::CharsetName systemName(const Charset& charset)
{
    return {charset.iconvName, charset.codePage};
}

// A multi-byte charset, by the system's converter, which takes whole
// characters: a character split between two calls is carried over to the
// next.
class SystemDecoder final : public Decoder {
public:
    explicit SystemDecoder(std::unique_ptr<platform::CharsetConverter> converter) : converter_(std::move(converter)) {}

    std::size_t decode(const char* in, std::size_t n, char* out) override
    {
        char* o = out;
        char* const end = out + roomFor(n);
        if (carried_ != 0) {
            // The character split at the last call, completed by this one's
            // first bytes; a character takes at most four.
            const std::size_t taken = std::min(n, sizeof carry_ - carried_);
            std::memcpy(carry_ + carried_, in, taken);
            const std::size_t have = carried_ + taken;
            const std::size_t used = have - converter_->convert(carry_, have, o, end, kInvalidByte);
            if (used < carried_) {
                carried_ = have;
                return static_cast<std::size_t>(o - out);
            }
            in += used - carried_;
            n -= used - carried_;
            carried_ = 0;
        }
        const std::size_t left = converter_->convert(in, n, o, end, kInvalidByte);
        std::memcpy(carry_, in + n - left, left);
        carried_ = left;
        return static_cast<std::size_t>(o - out);
    }

    std::size_t finish(char* out) override
    {
        char* o = out;
        if (carried_ != 0)
            *o++ = kInvalidByte;
        carried_ = 0;
        converter_->reset();
        return static_cast<std::size_t>(o - out);
    }

private:
    std::unique_ptr<platform::CharsetConverter> converter_;
    char carry_[8] = {};
    std::size_t carried_ = 0;
};

} // namespace

char* utf16ToUtf8(const char16_t* in, std::size_t n, char* out) noexcept
{
    char16_t high = 0;
    for (std::size_t i = 0; i < n; ++i)
        out = putUnit(in[i], high, out);
    return finishUnits(high, out);
}

std::unique_ptr<Decoder> makeDecoder(const Encoding& encoding)
{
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
        if (auto converter = platform::CharsetConverter::open(systemName(*encoding.charset)))
            return std::make_unique<SystemDecoder>(std::move(converter));
        return nullptr;
    case EncodingKind::Utf8:
    case EncodingKind::SingleByte:
        break;
    }
    return nullptr;
}

// Made once for each charset, by the first worker that meets it; the map is
// guarded by guard, a table made is only read.
const ByteTable* byteTable(const Charset& charset)
{
    static std::mutex guard;
    static std::map<const Charset*, std::unique_ptr<ByteTable>> tables;
    const std::lock_guard lock(guard);
    const auto [at, made] = tables.try_emplace(&charset);
    if (made) {
        auto table = std::make_unique<ByteTable>();
        // US-ASCII is ASCII on every system; bytes above it stand for nothing.
        if (charset.iconvName == nullptr) {
            for (std::size_t b = 0; b < table->size(); ++b)
                (*table)[b] = b < 0x80 ? static_cast<char32_t>(b) : kNoChar;
            at->second = std::move(table);
        } else if (platform::fillByteTable(systemName(charset), *table, kNoChar)) {
            at->second = std::move(table);
        }
    }
    return at->second.get();
}

} // namespace search
