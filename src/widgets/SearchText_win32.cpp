/*
 * Gives the search field's text as UTF-8 and as ANSI bytes, along with the charset looked up by
 * the ANSI code page's number.
 */
#include "widgets/SearchText.h"

#include "platform/AnsiText_win32.h"
#include "search/text/Encodings.h"

namespace widgets {

search::SearchText searchTextOf(const QString& text)
{
    return {text.toUtf8().toStdString(),
            platform::win32::ansiBytes(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                           static_cast<std::size_t>(text.size()))),
            search::charsetWithCodePage(platform::win32::ansiCodePage())};
}

} // namespace widgets
