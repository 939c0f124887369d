#pragma once

#include "platform/NativeString.h"

#include <QByteArray>
#include <QString>

namespace widgets {

// A file name or path in Qt's own types, exactly as the system holds it
// (see NativeString): raw bytes on Linux, UTF-16 on Windows. Paths are built
// and handed on in this form; only what is shown is decoded.
#ifdef _WIN32
using NativeText = QString;
#else
using NativeText = QByteArray;
#endif

NativeText toNativeText(const platform::NativeString& s);
platform::NativeString toNativeString(const NativeText& text);

// As the user sees the name: on Linux decoded (bytes that are not UTF-8 as
// replacement characters), on Windows the name itself.
QString decodeName(const NativeText& text);

// The name the user typed or a program gave as text.
NativeText encodeName(const QString& name);

} // namespace widgets
