#include "widgets/NativeText.h"

namespace widgets {

NativeText toNativeText(const platform::NativeString& s)
{
    // Copied unit by unit: QString::fromStdWString would take a leading
    // U+FEFF for a byte order mark and drop it.
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}

platform::NativeString toNativeString(const NativeText& text)
{
    return text.toStdWString();
}

QString decodeName(const NativeText& text)
{
    return text;
}

NativeText encodeName(const QString& name)
{
    return name;
}

} // namespace widgets
