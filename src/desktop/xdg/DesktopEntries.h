#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace desktop {

// The locations and session facts the application lookup depends on. Read
// from the process environment at the moment of the call, never cached, so a
// changed environment is seen by the next lookup.
struct XdgEnvironment {
    QString dataHome;            // $XDG_DATA_HOME, else ~/.local/share
    QStringList dataDirs;        // $XDG_DATA_DIRS, else /usr/local/share:/usr/share
    QString configHome;          // $XDG_CONFIG_HOME, else ~/.config
    QStringList configDirs;      // $XDG_CONFIG_DIRS, else /etc/xdg
    QStringList currentDesktops; // $XDG_CURRENT_DESKTOP, split at ':'
    QStringList searchPath;      // $PATH, for TryExec and the Exec program
    // The locale whose names are shown: the messages locale when it is a
    // German one (de_AT, de_CH...), else plain "de", the language of our texts.
    QString messagesLocale;

    static XdgEnvironment fromProcess();

    // dataHome/applications first, then each dataDirs entry's applications.
    QStringList applicationDirs() const;
};

// The program a name stands for: an absolute path as it is when it is an
// executable file, a bare name looked up in the search path; empty when
// there is none (relative paths with a slash are not accepted).
QString findProgram(const QString& program, const XdgEnvironment& env);

// One application the user may choose.
struct DesktopEntry {
    QString id;         // desktop-file ID, e.g. "kde-foo.desktop"
    QString filePath;   // the file that won for this ID
    int dirIndex = 0;   // index of its folder in XdgEnvironment::applicationDirs()
    QString name;       // Name, localized
    QString icon;       // Icon: a theme name or an absolute path
    QString exec;       // Exec as written; ExecLine undoes both escape layers
    QString workingDir; // Path
    bool terminal = false;
    bool noDisplay = false; // not listed among all programs, only for its types
    QStringList mimeTypes;
};

// The terminal emulator that runs programs asking for one (Debian's name
// for the user's choice), looked up in the search path.
QString terminalProgram();

// Reads one desktop entry. nullopt for everything we cannot offer: broken
// syntax, no [Desktop Entry] group, Hidden, Type other than Application, no
// Name, a missing or unusable Exec, its program or TryExec not found,
// OnlyShowIn/NotShowIn ruling out the current desktop, or Terminal=true where
// no terminal emulator is found.
std::optional<DesktopEntry> readDesktopEntry(const QByteArray& content, const XdgEnvironment& env);

// The program's own desktop entry. It is never offered for a file: a second
// window would start and ignore the file.
inline constexpr char ownDesktopEntryId[] = "suchprogramm.desktop";

// Every usable application in the application folders but the program
// itself. The first file found per desktop-file ID wins, even when that file
// is hidden or broken, so a user's Hidden=true copy removes a system entry.
QList<DesktopEntry> loadApplications(const XdgEnvironment& env);

// Whether at least one usable application but the program itself exists;
// stops at the first.
bool anyApplication(const XdgEnvironment& env);

} // namespace desktop
