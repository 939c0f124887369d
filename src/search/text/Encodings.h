#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace search {

// How a file's bytes stand for its characters.
enum class EncodingKind : unsigned char {
    Utf8,
    Utf16LE,
    Utf16BE,
    Utf32LE,
    Utf32BE,
    SingleByte, // one byte, one character; ASCII as itself
    MultiByte,  // ASCII as itself, other characters in two or more bytes
};

// A legacy encoding a file can declare. Each system converts it with its
// own library; the list holds those that both systems have.
struct Charset {
    const char* name; // the preferred name of the IANA registry
    EncodingKind kind;
    const char* iconvName; // glibc's iconv
    unsigned codePage;     // Windows
};

struct Encoding {
    EncodingKind kind = EncodingKind::Utf8;
    const Charset* charset = nullptr; // for SingleByte and MultiByte

    bool operator==(const Encoding&) const = default;
};

// The charset a declaration names: compared without regard to case, by the
// registered name or an alias ("latin1", "ISO_8859-1", "cp1252"...). Null for
// UTF-8 and for every name that is not in the list.
const Charset* charsetNamed(std::string_view name) noexcept;
// The charset of a Windows code page (1252, 932...); null for one that is
// not in the list, UTF-8 among them.
const Charset* charsetWithCodePage(unsigned codePage) noexcept;

// What the first bytes of a file tell of its encoding, as an XML processor
// reads them: a byte order mark; else "<?xm" written in UTF-16 or UTF-32;
// else the encoding an XML declaration at the very start names; else UTF-8.
// A name that is unknown, or names UTF-16/32 for a file in single bytes,
// counts as UTF-8.
struct DetectedEncoding {
    Encoding encoding;
    std::size_t bomLength = 0; // bytes of the byte order mark, not text
};

// With this many bytes the first bytes always tell: a declaration that has
// not ended by then counts as none.
inline constexpr std::size_t kEncodingHeadLimit = 1024;

// head: the file's first bytes; atEnd: the file holds no more. Nothing while
// more bytes could change the answer.
std::optional<DetectedEncoding> detectEncoding(std::string_view head, bool atEnd) noexcept;

// The code points of text; nothing where it is not valid UTF-8 (an overlong
// form, a surrogate, past U+10FFFF, a sequence cut short).
std::optional<std::vector<char32_t>> utf8CodePoints(std::string_view text);

} // namespace search
