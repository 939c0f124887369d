#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

// The search text as the bytes files hold it on Windows: UTF-16 (as
// QStringView::utf16() gives it) converted to the ANSI code page.
// Characters the code page lacks become their best fit or '?', as
// WideCharToMultiByte makes them.
std::string ansiBytes(std::u16string_view text);

// The same for a given code page (1252, 850, CP_UTF8...).
std::string codePageBytes(std::u16string_view text, unsigned codePage);

} // namespace platform::win32
