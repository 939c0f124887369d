/*
 * Finds the installed programs that can be offered for opening a file. XdgEnvironment::fromProcess
 * takes a snapshot of the environment, and everything after it works from that snapshot.
 * scanApplications walks the folders from applicationDirs, lets readDesktopEntry judge each file's
 * content and passes what is usable to a callback, which either collects it (loadApplications) or
 * stops at the first hit (anyApplication). Nothing is cached here, so each scan reads the folders
 * again.
 */
#include "desktop/xdg/DesktopEntries.h"

#include "desktop/xdg/ExecLine.h"
#include "desktop/xdg/KeyFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <utility>

namespace desktop {

namespace {

// An unset variable reads as empty, which is not an absolute path either, so it also gives
// fallback.
QString dirFromEnv(const char* name, const QString& fallback)
{
    const QString value = QFile::decodeName(qgetenv(name));
    // Relative entries are invalid in these variables and are ignored.
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : fallback;
}

// Keeps the order of the list, which is its precedence. The fallback applies only when no absolute
// entry is left: "share:/opt/share/" gives just /opt/share.
QStringList dirsFromEnv(const char* name, const QStringList& fallback)
{
    QStringList dirs;
    const QStringList parts = QFile::decodeName(qgetenv(name)).split(u':', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (QDir::isAbsolutePath(part))
            dirs << QDir::cleanPath(part);
    }
    return dirs.isEmpty() ? fallback : dirs;
}

// The first variable that is not empty decides, even when it is not German: LC_ALL=en_US with
// LANG=de_DE gives plain "de", as does no variable at all. "de_AT.UTF-8" comes back whole, so its
// country can still count; the check of the third character keeps out longer language codes that
// merely begin with "de".
QString germanMessagesLocale()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = QString::fromLatin1(qgetenv(name));
        if (value.isEmpty())
            continue;
        if (value.startsWith(QLatin1String("de")) && (value.size() == 2 || !value.at(2).isLetter()))
            return value;
        break;
    }
    return QStringLiteral("de");
}

bool isTrue(const QHash<QString, QString>& group, const QString& key)
{
    return group.value(key).trimmed() == QLatin1String("true");
}

// NotShowIn wins over OnlyShowIn, whichever of the current desktops it names. Without OnlyShowIn
// an entry is shown by default; with it, an empty currentDesktops hides the entry.
bool shownOnDesktop(const QHash<QString, QString>& group, const QStringList& currentDesktops)
{
    const QStringList onlyShowIn = splitListValue(group.value(QStringLiteral("OnlyShowIn")));
    const QStringList notShowIn = splitListValue(group.value(QStringLiteral("NotShowIn")));
    bool listed = onlyShowIn.isEmpty();
    for (const QString& desktop : currentDesktops) {
        if (notShowIn.contains(desktop))
            return false;
        if (onlyShowIn.contains(desktop))
            listed = true;
    }
    return listed;
}

// Walks the application folders in precedence order and hands each usable
// entry to take until it returns false.
template <typename Take>
void scanApplications(const XdgEnvironment& env, Take take)
{
    QSet<QString> seen;
    const QStringList dirs = env.applicationDirs();
    for (int index = 0; index < dirs.size(); ++index) {
        const QDir dir(dirs.at(index));
        QStringList files;
        QDirIterator it(dir.path(), {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        // The iterator gives no fixed order. Sorting settles which file wins when two in one
        // folder get the same id: a-b.desktop and a/b.desktop both become "a-b.desktop", and the
        // first sorts ahead.
        files.sort();
        for (const QString& file : std::as_const(files)) {
            const QString id = dir.relativeFilePath(file).replace(u'/', u'-');
            if (seen.contains(id))
                continue;
            // Noted before the file is read, so that a hidden, unusable or unreadable entry still
            // masks those with the same id in later folders. This is how a user's file with
            // Hidden=true removes a system-wide program.
            seen.insert(id);
            if (id == QLatin1String(ownDesktopEntryId))
                continue;
            QFile in(file);
            if (!in.open(QIODevice::ReadOnly))
                continue;
            std::optional<DesktopEntry> entry = readDesktopEntry(in.readAll(), env);
            if (!entry)
                continue;
            // readDesktopEntry sees only the content, so what depends on the file's place is
            // filled in here, before take receives the entry.
            entry->id = id;
            entry->filePath = file;
            entry->dirIndex = index;
            if (!take(std::move(*entry)))
                return;
        }
    }
}

} // namespace

XdgEnvironment XdgEnvironment::fromProcess()
{
    const QString home = QDir::homePath();
    XdgEnvironment env;
    env.dataHome = dirFromEnv("XDG_DATA_HOME", home + QLatin1String("/.local/share"));
    env.dataDirs = dirsFromEnv("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
    env.configHome = dirFromEnv("XDG_CONFIG_HOME", home + QLatin1String("/.config"));
    env.configDirs = dirsFromEnv("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
    env.currentDesktops = QString::fromUtf8(qgetenv("XDG_CURRENT_DESKTOP")).split(u':', Qt::SkipEmptyParts);
    env.searchPath = QFile::decodeName(qgetenv("PATH")).split(u':', Qt::SkipEmptyParts);
    env.messagesLocale = germanMessagesLocale();
    return env;
}

// dataHome comes first so that the user's own entries mask those of the system. A position in this
// list is what dirIndex records.
QStringList XdgEnvironment::applicationDirs() const
{
    QStringList dirs{dataHome + QLatin1String("/applications")};
    for (const QString& dir : dataDirs)
        dirs << dir + QLatin1String("/applications");
    return dirs;
}

// Gives the path of an executable file, or an empty string when there is none. A name with a slash
// is not searched for and must be absolute: "/opt/x/run" is checked as it stands, "bin/run" is
// refused.
QString findProgram(const QString& program, const XdgEnvironment& env)
{
    if (program.isEmpty())
        return {};
    if (program.contains(u'/')) {
        const QFileInfo info(program);
        return info.isAbsolute() && info.isFile() && info.isExecutable() ? program : QString();
    }
    // An empty list would make Qt fall back to the process's own PATH.
    if (env.searchPath.isEmpty())
        return {};
    return QStandardPaths::findExecutable(program, env.searchPath);
}

QString terminalProgram()
{
    return QStringLiteral("x-terminal-emulator");
}

// Gives nullopt for whatever cannot be offered: content that does not parse, a missing main group,
// another type, no name, a program that is not installed, or a desktop it is not meant for. The
// caller still has to set id, filePath and dirIndex.
std::optional<DesktopEntry> readDesktopEntry(const QByteArray& content, const XdgEnvironment& env)
{
    const std::optional<KeyFileGroups> groups = parseKeyFile(content);
    if (!groups)
        return std::nullopt;
    const auto found = groups->constFind(QStringLiteral("Desktop Entry"));
    if (found == groups->constEnd())
        return std::nullopt;
    const QHash<QString, QString>& group = *found;

    if (isTrue(group, QStringLiteral("Hidden")) || group.value(QStringLiteral("Type")) != QLatin1String("Application"))
        return std::nullopt;

    DesktopEntry entry;
    entry.name = unescapeValue(localizedValue(group, QStringLiteral("Name"), env.messagesLocale));
    entry.exec = group.value(QStringLiteral("Exec"));
    if (entry.name.isEmpty() || findProgram(execProgram(entry.exec), env).isEmpty())
        return std::nullopt;
    // TryExec is optional, so only a key that is present can rule the entry out.
    const auto tryExec = group.constFind(QStringLiteral("TryExec"));
    if (tryExec != group.constEnd() && findProgram(unescapeValue(*tryExec), env).isEmpty())
        return std::nullopt;
    if (!shownOnDesktop(group, env.currentDesktops))
        return std::nullopt;

    entry.icon = unescapeValue(localizedValue(group, QStringLiteral("Icon"), env.messagesLocale));
    entry.workingDir = unescapeValue(group.value(QStringLiteral("Path")));
    entry.terminal = isTrue(group, QStringLiteral("Terminal"));
    // Started without a terminal, such a program would run unseen.
    if (entry.terminal && findProgram(terminalProgram(), env).isEmpty())
        return std::nullopt;
    // Unlike Hidden, NoDisplay does not drop the entry; it is only passed on as a flag.
    entry.noDisplay = isTrue(group, QStringLiteral("NoDisplay"));
    entry.mimeTypes = splitListValue(group.value(QStringLiteral("MimeType")));
    return entry;
}

// The result keeps the order of precedence, the user's folder first; the callback returns true so
// that the scan runs to its end.
QList<DesktopEntry> loadApplications(const XdgEnvironment& env)
{
    QList<DesktopEntry> apps;
    scanApplications(env, [&apps](DesktopEntry&& entry) {
        apps.append(std::move(entry));
        return true;
    });
    return apps;
}

// Returning false ends the scan at the first usable entry, which spares reading and checking the
// remaining files.
bool anyApplication(const XdgEnvironment& env)
{
    bool found = false;
    scanApplications(env, [&found](DesktopEntry&&) {
        found = true;
        return false;
    });
    return found;
}

} // namespace desktop
