/*
 * Converts UTF-16 to code page bytes by calling WideCharToMultiByte twice, first to measure and
 * then to fill; ansiBytes() does it with the system's ANSI code page.
 */
#include "platform/core/AnsiText_win32.h"

#include <windows.h>

#include <climits>

namespace platform::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16 code units");

std::string codePageBytes(std::u16string_view text, unsigned codePage)
{
    // WideCharToMultiByte refuses an empty input, and counts in int.
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const auto* const wide = reinterpret_cast<const wchar_t*>(text.data());
    const int length = static_cast<int>(text.size());
    // With an explicit length the size counts no terminator, so the string fits exactly; a failure
    // gives 0 and an empty result.
    const int size = ::WideCharToMultiByte(codePage, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(codePage, 0, wide, length, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

std::string ansiBytes(std::u16string_view text)
{
    return codePageBytes(text, CP_ACP);
}

} // namespace platform::win32
