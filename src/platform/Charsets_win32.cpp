#include "platform/Charsets.h"

#include <windows.h>

#include <array>
#include <vector>

namespace platform {

namespace {

constexpr unsigned kGb18030 = 54936;

// MultiByteToWideChar converts whole characters only, so the bytes are
// split where characters begin: from a lead byte (and for GB18030 the byte
// after it) follows how many bytes a character takes.
class CodePageConverter final : public CharsetConverter {
public:
    explicit CodePageConverter(unsigned codePage) : codePage_(codePage)
    {
        if (codePage == kGb18030) {
            for (unsigned b = 0x81; b <= 0xFE; ++b)
                lead_[b] = true;
        } else if (CPINFO info{}; ::GetCPInfo(codePage, &info)) {
            for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2) {
                for (unsigned b = info.LeadByte[i]; b <= info.LeadByte[i + 1]; ++b)
                    lead_[b] = true;
            }
        }
    }

private:
    // Bytes of the character that starts at p; 0 when more are needed to tell.
    std::size_t charLength(const unsigned char* p, std::size_t available) const noexcept
    {
        if (!lead_[p[0]])
            return 1;
        if (available < 2)
            return 0;
        const std::size_t length = codePage_ == kGb18030 && p[1] >= 0x30 && p[1] <= 0x39 ? 4 : 2;
        return length <= available ? length : 0;
    }

    std::size_t convert(const char* in, std::size_t n, char*& o, char* last, char invalid) override
    {
        const auto* p = reinterpret_cast<const unsigned char*>(in);
        std::size_t end = 0;
        while (end < n) {
            const std::size_t length = charLength(p + end, n - end);
            if (length == 0)
                break;
            end += length;
        }
        if (end == 0)
            return n;
        // At most one UTF-16 unit per byte.
        wide_.resize(end);
        const int units = ::MultiByteToWideChar(codePage_, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(p),
                                                static_cast<int>(end), wide_.data(), static_cast<int>(end));
        if (units > 0) {
            o = toUtf8(wide_.data(), units, o, last);
            return n - end;
        }
        return n - oneByOne(p, n, o, last, invalid);
    }

    // Where the whole-stretch conversion met an invalid sequence: each
    // character alone, an invalid one as `invalid`, going on with the
    // byte after its first. Returns how far it got.
    std::size_t oneByOne(const unsigned char* p, std::size_t n, char*& o, char* last, char invalid)
    {
        std::size_t i = 0;
        while (i < n) {
            const std::size_t length = charLength(p + i, n - i);
            if (length == 0)
                break;
            wchar_t units[2];
            const int count =
                ::MultiByteToWideChar(codePage_, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(p + i),
                                      static_cast<int>(length), units, 2);
            if (count > 0) {
                o = toUtf8(units, count, o, last);
                i += length;
            } else {
                *o++ = invalid;
                ++i;
            }
        }
        return i;
    }

    // Whole characters only, so that nothing is carried between calls.
    void reset() override {}

    // The code page's characters, already whole and valid UTF-16.
    static char* toUtf8(const wchar_t* units, int count, char* o, char* last)
    {
        return o + ::WideCharToMultiByte(CP_UTF8, 0, units, count, o, static_cast<int>(last - o), nullptr, nullptr);
    }

    unsigned codePage_;
    std::array<bool, 256> lead_{};
    std::vector<wchar_t> wide_;
};

} // namespace

std::unique_ptr<CharsetConverter> CharsetConverter::open(CharsetName charset)
{
    if (!::IsValidCodePage(charset.codePage))
        return nullptr;
    return std::make_unique<CodePageConverter>(charset.codePage);
}

bool fillByteTable(CharsetName charset, std::array<char32_t, 256>& table, char32_t none)
{
    if (!::IsValidCodePage(charset.codePage))
        return false;
    for (std::size_t b = 0; b < table.size(); ++b) {
        const char byte = static_cast<char>(b);
        wchar_t units[2];
        const int count = ::MultiByteToWideChar(charset.codePage, MB_ERR_INVALID_CHARS, &byte, 1, units, 2);
        table[b] = count == 1 ? static_cast<char32_t>(units[0]) : none;
    }
    return true;
}

} // namespace platform
