#pragma once

// Real folders for the application lookup: XDG data and config folders with
// desktop entries, mimeapps.list files, and a recording program that stands
// in for an application.

#include "desktop/xdg/DesktopEntries.h"
#include "support/Environment.h"
#include "support/Files.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

namespace support {

// A desktop entry for an application; extra lines follow the Exec line.
inline QByteArray desktopEntry(const QByteArray& name, const QByteArray& exec, const QByteArray& extra = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + extra;
}

// The arguments a recording program wrote, split at the NULs it ended each with.
inline QByteArrayList recordedArgs(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = in.readAll();
    QByteArrayList args;
    qsizetype start = 0;
    for (qsizetype end = data.indexOf('\0'); end >= 0; end = data.indexOf('\0', start)) {
        args << data.mid(start, end - start);
        start = end + 1;
    }
    return args;
}

// A temporary XDG layout: a data home, two data dirs, a config home and a
// config dir, a bin folder for the search path, an empty runtime folder, and
// a recording program.
class XdgFolders {
public:
    XdgFolders()
    {
        QDir().mkpath(dataHome() + QLatin1String("/applications"));
        QDir().mkpath(dataDir(0) + QLatin1String("/applications"));
        QDir().mkpath(dataDir(1) + QLatin1String("/applications"));
        QDir().mkpath(configHome());
        QDir().mkpath(configDir());
        QDir().mkpath(binDir());
        QDir().mkpath(runtimeDir());
        // The machine's MIME database, which QMimeDatabase looks for in the data dirs.
        QFile::link(QStringLiteral("/usr/share/mime"), dataDir(1) + QLatin1String("/mime"));
        // The program writes each argument NUL-terminated to record.out and its
        // working folder to record.pwd; the rename makes the output appear whole.
        writeFile(recorder(),
                  "#!/bin/sh\n"
                  "out='"
                      + QFile::encodeName(recordFile())
                      + "'\n"
                        "pwd > \"$out.pwd\"\n"
                        "for arg in \"$@\"; do printf '%s\\0' \"$arg\"; done > \"$out.part\"\n"
                        "mv \"$out.part\" \"$out\"\n",
                  0755);
    }

    bool isValid() const { return root_.isValid(); }
    QString root() const { return root_.path(); }
    QString dataHome() const { return root() + QLatin1String("/home-data"); }
    QString dataDir(int index) const { return root() + QStringLiteral("/data%1").arg(index); }
    QString configHome() const { return root() + QLatin1String("/home-config"); }
    QString configDir() const { return root() + QLatin1String("/etc-xdg"); }
    QString binDir() const { return root() + QLatin1String("/bin"); }
    QString runtimeDir() const { return root() + QLatin1String("/runtime"); }
    QString recorder() const { return binDir() + QLatin1String("/recorder"); }
    QString recordFile() const { return root() + QLatin1String("/record.out"); }

    // Where the application folders' files go: 0 data home, 1.. the data dirs.
    QString appDir(int index) const
    {
        return (index == 0 ? dataHome() : dataDir(index - 1)) + QLatin1String("/applications");
    }

    desktop::XdgEnvironment environment(const QStringList& desktops = {QStringLiteral("GNOME")}) const
    {
        desktop::XdgEnvironment env;
        env.dataHome = dataHome();
        env.dataDirs = {dataDir(0), dataDir(1)};
        env.configHome = configHome();
        env.configDirs = {configDir()};
        env.currentDesktops = desktops;
        env.searchPath = {binDir(), QStringLiteral("/usr/bin"), QStringLiteral("/bin")};
        env.messagesLocale = QStringLiteral("de_DE.UTF-8");
        return env;
    }

    // The recording program as the default application for XML files, with
    // a rival registered for them too that would come first without the
    // default (it records "--rival" before the path).
    bool makeRecorderDefault() const
    {
        const QByteArray rec = QFile::encodeName(recorder());
        return writeFile(appDir(1) + QLatin1String("/recorder.desktop"),
                         desktopEntry("Rekorder", rec + " %f", "MimeType=application/xml;\n"))
            && writeFile(appDir(1) + QLatin1String("/aaa-rival.desktop"),
                         desktopEntry("Rivale", rec + " --rival %f", "MimeType=application/xml;\n"))
            && writeFile(configHome() + QLatin1String("/mimeapps.list"),
                         "[Default Applications]\napplication/xml=recorder.desktop\n");
    }

    // Points the process environment at these folders for the scope of env,
    // for code that reads it: a session without a bus unless the test adds one.
    void applyToProcess(ScopedEnvironment& env) const
    {
        env.set("XDG_DATA_HOME", QFile::encodeName(dataHome()));
        env.set("XDG_DATA_DIRS", QFile::encodeName(dataDir(0) + u':' + dataDir(1)));
        env.set("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
        env.set("XDG_CONFIG_DIRS", QFile::encodeName(configDir()));
        env.set("XDG_CURRENT_DESKTOP", "GNOME");
        env.set("PATH", QFile::encodeName(binDir()) + ":/usr/bin:/bin");
        env.set("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir()));
        env.unset("DBUS_SESSION_BUS_ADDRESS");
    }

private:
    QTemporaryDir root_;
};

// Names a script would turn into others (backslash escapes, percent
// escapes, a leading dash as an option), each with the decoy it would have
// become lying beside it: columns "name" and "decoy".
inline void addTrickyNameRows()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("decoy");

    QTest::addRow("backslash t, a tab beside") << QByteArray("x\\tz.xml") << QByteArray("x\tz.xml");
    QTest::addRow("backslash n, a newline beside") << QByteArray("a\\nb.xml") << QByteArray("a\nb.xml");
    QTest::addRow("backslash c, its cut-off beside") << QByteArray("a\\cb.xml") << QByteArray("a");
    QTest::addRow("two backslashes, one beside") << QByteArray("\\\\.xml") << QByteArray("\\.xml");
    QTest::addRow("percent escape, decoded beside") << QByteArray("%41.xml") << QByteArray("A.xml");
    QTest::addRow("leading dash") << QByteArray("-x.xml") << QByteArray("x.xml");
    QTest::addRow("invalid UTF-8, valid beside")
        << QByteArray("gr\xfc\xdf.xml") << QByteArray("gr\xc3\xbc\xc3\x9f.xml");
}

} // namespace support
