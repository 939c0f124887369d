#pragma once

#include "platform/NativeString.h"

#include <QByteArray>
#include <QFile>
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

inline NativeText toNativeText(const platform::NativeString& s)
{
#ifdef _WIN32
    // Copied unit by unit: QString::fromStdWString would take a leading
    // U+FEFF for a byte order mark and drop it.
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
#else
    return QByteArray::fromStdString(s);
#endif
}

inline platform::NativeString toNativeString(const NativeText& text)
{
#ifdef _WIN32
    return text.toStdWString();
#else
    return text.toStdString();
#endif
}

// As the user sees the name: on Linux decoded (bytes that are not UTF-8 as
// replacement characters), on Windows the name itself.
inline QString decodeName(const NativeText& text)
{
#ifdef _WIN32
    return text;
#else
    return QFile::decodeName(text);
#endif
}

// The name the user typed or a program gave as text.
inline NativeText encodeName(const QString& name)
{
#ifdef _WIN32
    return name;
#else
    return QFile::encodeName(name);
#endif
}

} // namespace widgets
