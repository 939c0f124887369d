#pragma once

// The search text as each system's searcher gets it, and what the encoding
// table expects there.

#include "search/text/TextSearch.h"
#include "support/EncodingCases.h"

#include <optional>
#include <string>

#ifdef _WIN32
#include "platform/AnsiText_win32.h"
#include "search/text/Encodings.h"

#include <windows.h>
#endif

namespace support {

// As the window makes it from the field: UTF-8, and the system's bytes.
inline search::SearchText systemSearchText(const std::string& utf8)
{
#ifdef _WIN32
    std::u16string wide(utf8.size(), u'\0');
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                        reinterpret_cast<wchar_t*>(wide.data()), static_cast<int>(wide.size()));
    wide.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return {utf8, platform::win32::ansiBytes(wide), search::charsetWithCodePage(::GetACP())};
#else
    return {utf8, utf8};
#endif
}

// Whether the file is listed on this system; none where that depends on a
// code page this system does not use.
inline std::optional<bool> listedHere(const EncodingCase& c)
{
#ifdef _WIN32
    if (::GetACP() == 1252)
        return c.listedWhereSystemBytesAre1252();
    if (c.listedInAnsi1252.has_value())
        return std::nullopt;
#endif
    return c.listed;
}

} // namespace support
