/*
 * Wraps iconv in two ways: a converter that turns a stream into UTF-8 piece by piece, and a table
 * built by converting each of the 256 bytes alone. Both get their charset from iconvName and treat
 * a failed iconv_open as a charset the system lacks.
 */
#include "platform/Charsets.h"

#include <cerrno>
#include <cstdint>
#include <iconv.h>

namespace platform {

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));

// glibc's iconv, one converter per stream (it keeps state).
class IconvConverter final : public CharsetConverter {
public:
    explicit IconvConverter(iconv_t converter) : converter_(converter) {}
    ~IconvConverter() override { ::iconv_close(converter_); }
    IconvConverter(const IconvConverter&) = delete;
    IconvConverter& operator=(const IconvConverter&) = delete;

private:
    std::size_t convert(const char* in, std::size_t n, char*& o, char* end, char invalid) override
    {
        char* from = const_cast<char*>(in);
        std::size_t left = n;
        std::size_t room = static_cast<std::size_t>(end - o);
        while (left > 0) {
            // iconv moves both pointers and both counts itself, so after an error they stand at
            // the sequence that failed.
            if (::iconv(converter_, &from, &left, &o, &room) != static_cast<std::size_t>(-1))
                break;
            // The input ends inside a character. For UTF-8 input "a" and C3, left is 1, and the
            // caller has to supply that byte again with what follows.
            if (errno == EINVAL)
                break;
            // EILSEQ; E2BIG cannot come with the room given.
            *o++ = invalid;
            --room;
            ++from;
            --left;
        }
        return left;
    }

    // Null buffers put iconv back into its initial state.
    void reset() override { ::iconv(converter_, nullptr, nullptr, nullptr, nullptr); }

    iconv_t converter_;
};

} // namespace

std::unique_ptr<CharsetConverter> CharsetConverter::open(CharsetName charset)
{
    const iconv_t converter = ::iconv_open("UTF-8", charset.iconvName);
    if (converter == kNoConverter)
        return nullptr;
    return std::make_unique<IconvConverter>(converter);
}

bool fillByteTable(CharsetName charset, std::array<char32_t, 256>& table, char32_t none)
{
    // Naming the byte order keeps iconv from writing a byte order mark, which would spoil the
    // count of four bytes below.
    const iconv_t converter = ::iconv_open("UTF-32LE", charset.iconvName);
    if (converter == kNoConverter)
        return false;
    for (std::size_t b = 0; b < table.size(); ++b) {
        char in = static_cast<char>(b);
        unsigned char out[8] = {};
        char* from = &in;
        auto* to = reinterpret_cast<char*>(out);
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof out;
        // Accepts a byte only if it was used up and gave exactly one character, four of the eight
        // bytes; a lead byte alone fails.
        const bool one = ::iconv(converter, &from, &inLeft, &to, &outLeft) != static_cast<std::size_t>(-1)
            && inLeft == 0 && outLeft == sizeof out - 4;
        // Lowest byte first: AC 20 00 00 gives 0x20AC.
        table[b] = one ? char32_t{out[3]} << 24 | char32_t{out[2]} << 16 | char32_t{out[1]} << 8 | out[0] : none;
        ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    ::iconv_close(converter);
    return true;
}

} // namespace platform
