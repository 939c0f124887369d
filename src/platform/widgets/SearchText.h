#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The search field's text as the bytes the files hold it in: the locale's
// encoding on Linux (UTF-8 as a rule), the ANSI code page on Windows.
QByteArray searchTextBytes(const QString& text);

} // namespace platform
