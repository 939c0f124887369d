#include "platform/AnsiText_win32.h"

#include <windows.h>

#include <climits>

namespace platform::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16 code units");

std::optional<std::string> codePageBytes(std::u16string_view text, unsigned codePage)
{
    // WideCharToMultiByte refuses an empty input, and counts in int.
    if (text.empty())
        return std::string();
    if (text.size() > INT_MAX)
        return std::nullopt;
    const auto* const wide = reinterpret_cast<const wchar_t*>(text.data());
    const int length = static_cast<int>(text.size());
    // UTF-8 holds every character; it takes no default character, only the
    // refusal of a lone surrogate.
    const bool utf8 = codePage == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* const defaultUsed = utf8 ? nullptr : &usedDefault;
    const int size = ::WideCharToMultiByte(codePage, flags, wide, length, nullptr, 0, nullptr, defaultUsed);
    if (size <= 0 || usedDefault)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(codePage, flags, wide, length, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

unsigned ansiCodePage()
{
    return ::GetACP();
}

std::optional<std::string> ansiBytes(std::u16string_view text)
{
    return codePageBytes(text, ansiCodePage());
}

} // namespace platform::win32
