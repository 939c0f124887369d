/*
 * Converts text of a multi-byte charset to UTF-8 through iconv, and builds tables that map each
 * single byte of a charset to its code point. A decoder is fed a stream in pieces: decode converts
 * what is complete and keeps a character cut off at the end of a piece for the next call. finish
 * must follow the last piece, since bytes still held are reported only there. Both factories
 * report a charset iconv cannot open by their return value, not by an exception.
 */
#include "platform/core/Decoders.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>

namespace platform::sys_charsets {

namespace {

// iconv_open signals failure with the value -1 cast to iconv_t, not with a null pointer.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));

// glibc's iconv, one converter per stream (it keeps state).
class IconvDecoder final : public Decoder {
public:
    explicit IconvDecoder(iconv_t converter) : converter_(converter) {}
    ~IconvDecoder() override { ::iconv_close(converter_); }
    IconvDecoder(const IconvDecoder&) = delete;
    IconvDecoder& operator=(const IconvDecoder&) = delete;

    std::size_t decode(const char* in, std::size_t n, char* out) override
    {
        char* o = out;
        std::size_t room = roomFor(n);
        if (carried_ != 0) {
            // The character split at the last call, completed by this one's
            // first bytes; a character takes at most four.
            const std::size_t taken = std::min(n, sizeof carry_ - carried_);
            std::memcpy(carry_ + carried_, in, taken);
            const std::size_t have = carried_ + taken;
            // used counts from the start of carry_, so used - carried_ is this call's share. With
            // 1 byte held and 7 taken, have is 8; if the last byte begins another character, used
            // is 7, in moves on by 6, and that last byte is read again from in below.
            const std::size_t used = have - convert(carry_, have, o, room);
            if (used < carried_) {
                carried_ = have;
                return static_cast<std::size_t>(o - out);
            }
            in += used - carried_;
            n -= used - carried_;
            carried_ = 0;
        }
        const std::size_t left = convert(in, n, o, room);
        std::memcpy(carry_, in + n - left, left);
        carried_ = left;
        return static_cast<std::size_t>(o - out);
    }

    // However many bytes are still held, they are one unfinished character and give one
    // kInvalidByte. The iconv call with null pointers then returns the converter to its initial
    // state.
    std::size_t finish(char* out) override
    {
        char* o = out;
        if (carried_ != 0)
            *o++ = kInvalidByte;
        carried_ = 0;
        ::iconv(converter_, nullptr, nullptr, nullptr, nullptr);
        return static_cast<std::size_t>(o - out);
    }

private:
    // Converts what it can; an invalid sequence becomes kInvalidByte and the
    // byte after its first is tried next. Returns how many bytes at the end
    // form an incomplete character.
    std::size_t convert(const char* in, std::size_t n, char*& o, std::size_t& room)
    {
        char* from = const_cast<char*>(in);
        std::size_t left = n;
        while (left > 0) {
            // iconv moves from, left, o and room itself, also when it fails, so after an error
            // from stands on the offending byte and everything before it is already written.
            if (::iconv(converter_, &from, &left, &o, &room) != static_cast<std::size_t>(-1))
                break;
            if (errno == EINVAL)
                break;
            // EILSEQ; E2BIG cannot come with the room given.
            *o++ = kInvalidByte;
            --room;
            ++from;
            --left;
        }
        return left;
    }

    iconv_t converter_;
    char carry_[8] = {};
    std::size_t carried_ = 0;
};

} // namespace

std::unique_ptr<Decoder> makeMultiByteDecoder(const Charset& charset)
{
    const iconv_t converter = ::iconv_open("UTF-8", charset.iconvName);
    if (converter == kNoConverter)
        return nullptr;
    return std::make_unique<IconvDecoder>(converter);
}

bool fillByteTable(const Charset& charset, ByteTable& table)
{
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
        // A byte counts only if it is a whole character by itself: it is consumed and fills
        // exactly 4 of the 8 output bytes. A lead byte of a longer character fails here and gets
        // kNoChar.
        const bool one = ::iconv(converter, &from, &inLeft, &to, &outLeft) != static_cast<std::size_t>(-1)
            && inLeft == 0 && outLeft == sizeof out - 4;
        // Lowest byte first: output AC 20 00 00 becomes 0x20AC.
        table[b] = one ? char32_t{out[3]} << 24 | char32_t{out[2]} << 16 | char32_t{out[1]} << 8 | out[0] : kNoChar;
        ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    ::iconv_close(converter);
    return true;
}

} // namespace platform::sys_charsets
