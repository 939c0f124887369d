/*
 * Parses key files into groups of raw values and decodes those values on demand. Parsing leaves
 * escapes alone, because a list has to be cut at its separators before its elements are unescaped,
 * so the caller picks the decoding that suits the key. The locale lookup returns such a raw value
 * too. One line that fits no accepted form discards the whole content.
 */
#include "desktop/xdg/KeyFile.h"

#include <optional>
#include <utility>

namespace desktop {

namespace {

// What a backslash and letter stand for in a value (\s a blank); none
// for a letter that makes no escape, where the backslash stays as it is.
std::optional<QChar> escapedBy(QChar letter)
{
    static constexpr std::pair<char16_t, char16_t> kEscapes[] = {
        {u's', u' '}, {u'n', u'\n'}, {u't', u'\t'}, {u'r', u'\r'}, {u'\\', u'\\'}};
    for (const auto& [code, meant] : kEscapes) {
        if (letter == code)
            return QChar(meant);
    }
    return std::nullopt;
}

} // namespace

std::optional<KeyFileGroups> parseKeyFile(const QByteArray& content)
{
    KeyFileGroups groups;
    QHash<QString, QString>* group = nullptr;
    // The views in the loop point into this string, so it has to outlive them.
    const QString text = QString::fromUtf8(content);
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        if (trimmed.startsWith(u'[')) {
            const QStringView name = trimmed.mid(1, trimmed.size() - 2);
            if (!trimmed.endsWith(u']') || name.contains(u'[') || name.contains(u']'))
                return std::nullopt;
            // A group header seen twice continues the same group. The pointer is taken anew at
            // each header, so growth of the outer hash cannot leave it stale.
            group = &groups[name.toString()];
            continue;
        }
        // The first '=' separates, so "Exec=env A=1 foo" keeps "env A=1 foo" as its value.
        const qsizetype equals = line.indexOf(u'=');
        if (group == nullptr || equals < 0)
            return std::nullopt;
        const QString key = line.left(equals).trimmed().toString();
        if (key.isEmpty())
            return std::nullopt;
        // A repeated key is invalid; the first one is kept.
        if (!group->contains(key))
            group->insert(key, line.mid(equals + 1).trimmed().toString());
    }
    return groups;
}

QString unescapeValue(const QString& raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        // One pass from left to right, each escape consumed as a pair: two backslashes and an n
        // give a backslash and an n, not a line break. A backslash at the very end stays.
        const std::optional<QChar> meant = c == u'\\' && i + 1 < raw.size() ? escapedBy(raw.at(i + 1)) : std::nullopt;
        if (meant) {
            out += *meant;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

QStringList splitListValue(const QString& raw)
{
    QStringList items;
    QString item;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c == u'\\' && i + 1 < raw.size() && raw.at(i + 1) == u';') {
            item += u';';
            ++i;
        } else if (c == u'\\' && i + 1 < raw.size()) {
            item += c;
            item += raw.at(++i);
        } else if (c == u';') {
            items << unescapeValue(std::exchange(item, QString()));
        } else {
            item += c;
        }
    }
    if (!item.isEmpty())
        items << unescapeValue(item);
    return items;
}

QString localizedValue(const QHash<QString, QString>& group, const QString& key, const QString& locale)
{
    QString lang = locale;
    QString modifier;
    // Cut from the back, modifier before encoding, or the cut at '.' would take the modifier
    // along. de_AT.UTF-8@euro yields de, AT and euro, and the first key tried for Name is
    // Name[de_AT@euro].
    const qsizetype at = lang.indexOf(u'@');
    if (at >= 0) {
        modifier = lang.mid(at + 1);
        lang.truncate(at);
    }
    const qsizetype dot = lang.indexOf(u'.');
    if (dot >= 0)
        lang.truncate(dot);
    QString country;
    const qsizetype underscore = lang.indexOf(u'_');
    if (underscore >= 0) {
        country = lang.mid(underscore + 1);
        lang.truncate(underscore);
    }

    QStringList candidates;
    if (!country.isEmpty() && !modifier.isEmpty())
        candidates << lang + u'_' + country + u'@' + modifier;
    if (!country.isEmpty())
        candidates << lang + u'_' + country;
    if (!modifier.isEmpty())
        candidates << lang + u'@' + modifier;
    if (!lang.isEmpty())
        candidates << lang;
    for (const QString& candidate : std::as_const(candidates)) {
        const auto it = group.constFind(key + u'[' + candidate + u']');
        // Presence decides, not content: an empty Name[de] still wins over a filled Name.
        if (it != group.constEnd())
            return *it;
    }
    return group.value(key);
}

} // namespace desktop
