#pragma once

#include "search/text/Encodings.h"

#include <array>
#include <cstddef>
#include <memory>

namespace search {

// Stands for a byte sequence that is invalid in the file's encoding. The
// byte never occurs in UTF-8, so no search text matches across it.
inline constexpr char kInvalidByte = '\xff';

// Turns a file's bytes in one encoding into UTF-8 as they stream past. A
// character split between two calls is carried over; a sequence that is
// invalid becomes kInvalidByte, and decoding goes on after it.
class Decoder {
public:
    virtual ~Decoder() = default;

    // Room decode() needs for n bytes of input, finish() for 0: a byte of
    // input takes at most three bytes of UTF-8 (a one-byte character above
    // U+07FF, such as Shift_JIS's half-width katakana).
    static constexpr std::size_t roomFor(std::size_t n) noexcept { return 3 * n + 16; }

    // Writes the UTF-8 of in[0, n) to out; returns the bytes written.
    virtual std::size_t decode(const char* in, std::size_t n, char* out) = 0;
    // The file has ended: a character left incomplete is invalid. Ready for
    // the next file afterwards.
    virtual std::size_t finish(char* out) = 0;
};

// For UTF-16 and UTF-32 (written here, they are on the hot path) and for
// multi-byte charsets (by the system's converter, platform::CharsetConverter). Null for UTF-8, for
// single-byte charsets, and where the system lacks the charset.
std::unique_ptr<Decoder> makeDecoder(const Encoding& encoding);

// What each byte of a single-byte charset stands for; kNoChar where it
// stands for none. Made once per process from the system's converter and
// shared; null where the system lacks the charset.
inline constexpr char32_t kNoChar = 0xFFFFFFFF;
using ByteTable = std::array<char32_t, 256>;
const ByteTable* byteTable(const Charset& charset);

// UTF-16 code units in the machine's order to UTF-8, complete characters
// only: a surrogate without its other half is invalid. Returns the end of
// what was written (at most 3 bytes per unit).
char* utf16ToUtf8(const char16_t* in, std::size_t n, char* out) noexcept;

} // namespace search
