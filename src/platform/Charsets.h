#pragma once

#include <array>
#include <cstddef>
#include <memory>

namespace platform {

// The system's own converters for legacy charsets: glibc's iconv on Linux,
// the code-page calls on Windows. Each system knows a charset by a name of
// its own, so both are given.
struct CharsetName {
    const char* iconvName;
    unsigned codePage;
};

// Turns the bytes of one charset into UTF-8, whole characters at a time.
// Keeps state between calls: one converter per stream.
class CharsetConverter {
public:
    // Null where the system lacks the charset.
    static std::unique_ptr<CharsetConverter> open(CharsetName charset);

    virtual ~CharsetConverter() = default;

    // Converts the complete characters of in[0, n) to o, at most up to end
    // (three bytes a byte of input is always room enough); an invalid
    // sequence becomes `invalid`, and the byte after its first is tried
    // next. Returns how many bytes at the end form an incomplete character.
    virtual std::size_t convert(const char* in, std::size_t n, char*& o, char* end, char invalid) = 0;
    // Forgets what was kept of the last stream.
    virtual void reset() = 0;
};

// What each byte of a single-byte charset stands for, `none` where it stands
// for no character; false where the system lacks the charset.
bool fillByteTable(CharsetName charset, std::array<char32_t, 256>& table, char32_t none);

} // namespace platform
