/*
 * Encodes the text twice, as UTF-8 and in the local encoding.
 */
#include "platform/widgets/SearchText.h"

namespace platform {

SearchText searchTextOf(const QString& text)
{
    return {text.toUtf8().toStdString(), text.toLocal8Bit().toStdString()};
}

} // namespace platform
