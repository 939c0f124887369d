#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace desktop {

// A key file as desktop entries, mimeapps.list and mimeinfo.cache use it:
// group name -> key (with its [locale] suffix) -> value as written.
using KeyFileGroups = QHash<QString, QHash<QString, QString>>;

// Parses key-file syntax; nullopt when a line is neither blank, comment,
// group header nor key=value, or a key stands before the first group.
std::optional<KeyFileGroups> parseKeyFile(const QByteArray& content);

// Undoes the string escapes \s \n \t \r \\ (other backslashes stay as written).
QString unescapeValue(const QString& raw);

// Splits a ';'-separated list value ("\;" is a literal semicolon), each
// element unescaped; a trailing ';' adds no empty element.
QStringList splitListValue(const QString& raw);

// The value of key in group for locale (lang_COUNTRY.ENCODING@MODIFIER),
// trying lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER, lang, then the
// unlocalized key; null when none of them is present.
QString localizedValue(const QHash<QString, QString>& group, const QString& key, const QString& locale);

} // namespace desktop
