/*
 * Converts paths between std::string and QByteArray byte for byte, and leaves decoding and
 * encoding of shown or typed names to QFile.
 */
#include "widgets/NativeText.h"

#include <QFile>

namespace widgets {

NativeText toNativeText(const platform::NativeString& s)
{
    return QByteArray::fromStdString(s);
}

platform::NativeString toNativeString(const NativeText& text)
{
    return text.toStdString();
}

QString decodeName(const NativeText& text)
{
    return QFile::decodeName(text);
}

NativeText encodeName(const QString& name)
{
    return QFile::encodeName(name);
}

} // namespace widgets
