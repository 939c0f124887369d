#pragma once

#include "search/text/TextSearch.h"

#include <QString>

namespace widgets {

// The search field's text in the forms files hold it: its characters as
// UTF-8, and the bytes the system writes it in (the locale's encoding on
// Linux, which Qt takes as UTF-8; the ANSI code page on Windows, where a
// text that code page cannot hold exactly has none).
search::SearchText searchTextOf(const QString& text);

} // namespace widgets
