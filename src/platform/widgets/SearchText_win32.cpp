/*
 * Views the QString's UTF-16 data in place, with its explicit length, and has it converted to ANSI
 * code page bytes.
 */
#include "platform/widgets/SearchText.h"

#include "platform/core/AnsiText_win32.h"

#include <string>

namespace platform {

QByteArray searchTextBytes(const QString& text)
{
    const std::string bytes = win32::ansiBytes(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())));
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

} // namespace platform
