#include "platform/widgets/SearchText.h"

namespace platform {

QByteArray searchTextBytes(const QString& text)
{
    return text.toLocal8Bit();
}

} // namespace platform
