/*
 * Encodes the search field's text twice, through Qt's own converters.
 */
#include "widgets/SearchText.h"

namespace widgets {

search::SearchText searchTextOf(const QString& text)
{
    return {text.toUtf8().toStdString(), text.toLocal8Bit().toStdString()};
}

} // namespace widgets
