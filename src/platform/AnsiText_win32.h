#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::win32 {

// Text (UTF-16, as QStringView::utf16() gives it) in the ANSI code page,
// exactly: none where a character has no byte sequence of its own there.
// Never a best fit ("Ł" as "L") nor a "?" in its place, which would find
// what was not asked for.
std::optional<std::string> ansiBytes(std::u16string_view text);

// The system's ANSI code page (GetACP).
unsigned ansiCodePage();

// The same for a given code page (1252, 850, CP_UTF8...).
std::optional<std::string> codePageBytes(std::u16string_view text, unsigned codePage);

} // namespace platform::win32
