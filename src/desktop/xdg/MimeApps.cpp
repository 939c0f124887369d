#include "desktop/xdg/MimeApps.h"

#include "desktop/xdg/KeyFile.h"

#include <QFile>
#include <QMimeDatabase>
#include <QMimeType>

#include <algorithm>
#include <utility>

namespace desktop {

namespace {

const QString defaultGroup = QStringLiteral("Default Applications");
const QString addedGroup = QStringLiteral("Added Associations");
const QString removedGroup = QStringLiteral("Removed Associations");
const QString cacheGroup = QStringLiteral("MIME Cache");

struct MimeAppsFile {
    KeyFileGroups groups;
    // Additions and removals reach desktop files in the application folder
    // of this index and later ones only; the config files reach all.
    int level = 0;
    bool desktopSpecific = false; // may only name defaults
};

KeyFileGroups readKeyFile(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    // A broken file counts as absent.
    return parseKeyFile(in.readAll()).value_or(KeyFileGroups());
}

QList<MimeAppsFile> mimeAppsFiles(const XdgEnvironment& env)
{
    QList<MimeAppsFile> files;
    const auto readDir = [&](const QString& dir, int level) {
        for (const QString& desktop : env.currentDesktops) {
            const QString name = desktop.toLower() + QLatin1String("-mimeapps.list");
            files.append({readKeyFile(dir + u'/' + name), level, true});
        }
        files.append({readKeyFile(dir + QLatin1String("/mimeapps.list")), level, false});
    };
    readDir(env.configHome, 0);
    for (const QString& dir : env.configDirs)
        readDir(dir, 0);
    const QStringList appDirs = env.applicationDirs();
    for (int index = 0; index < appDirs.size(); ++index)
        readDir(appDirs.at(index), index);
    return files;
}

// The desktop-file IDs a group lists for any of the names of one type.
QStringList idsFor(const QHash<QString, QString>& group, const QStringList& names)
{
    QStringList ids;
    for (const QString& name : names)
        ids += splitListValue(group.value(name));
    return ids;
}

QStringList namesOf(const QMimeType& type)
{
    return QStringList{type.name()} + type.aliases();
}

class Lookup {
public:
    Lookup(const QList<DesktopEntry>& apps, const XdgEnvironment& env) : apps_(apps), files_(mimeAppsFiles(env))
    {
        for (const DesktopEntry& app : apps)
            byId_.insert(app.id, &app);
        for (const QString& dir : env.applicationDirs())
            caches_.append(readKeyFile(dir + QLatin1String("/mimeinfo.cache")).value(cacheGroup));
    }

    const DesktopEntry* find(const QString& id) const { return byId_.value(id); }

    // The applications associated with one type in their preferred order;
    // withDefaults also takes the [Default Applications] lists in, as the
    // listing does.
    QStringList associations(const QStringList& names, bool withDefaults) const
    {
        QStringList ids;
        QHash<QString, int> removedFrom;
        const auto reaches = [this](const QString& id, int level) {
            const DesktopEntry* app = find(id);
            return app != nullptr && app->dirIndex >= level;
        };
        const auto add = [&](const QString& id, int level) {
            const auto removal = removedFrom.constFind(id);
            if (reaches(id, level) && !(removal != removedFrom.constEnd() && reaches(id, *removal))
                && !ids.contains(id))
                ids << id;
        };

        for (const MimeAppsFile& file : files_) {
            // A default may name an ID whose file lies in any folder.
            if (withDefaults) {
                for (const QString& id : idsFor(file.groups.value(defaultGroup), names))
                    add(id, 0);
            }
            if (file.desktopSpecific)
                continue;
            for (const QString& id : idsFor(file.groups.value(addedGroup), names))
                add(id, file.level);
            for (const QString& id : idsFor(file.groups.value(removedGroup), names)) {
                if (!removedFrom.contains(id))
                    removedFrom.insert(id, file.level);
            }
        }

        for (int dir = 0; dir < caches_.size(); ++dir) {
            // The cache names IDs of its own folder; one overridden from a
            // folder of higher precedence no longer speaks for it.
            for (const QString& id : idsFor(caches_.at(dir), names)) {
                const DesktopEntry* app = find(id);
                if (app != nullptr && app->dirIndex == dir)
                    add(id, dir);
            }
            QStringList fromKeys;
            for (const DesktopEntry& app : apps_) {
                const bool listsType = std::any_of(
                    names.cbegin(), names.cend(), [&app](const QString& name) { return app.mimeTypes.contains(name); });
                if (app.dirIndex == dir && listsType)
                    fromKeys << app.id;
            }
            fromKeys.sort();
            for (const QString& id : std::as_const(fromKeys))
                add(id, dir);
        }
        return ids;
    }

    // The default for one type: the first installed application its
    // [Default Applications] lists that is also associated with the type,
    // else the most preferred associated one; empty when there is none.
    QString defaultFor(const QStringList& names) const
    {
        const QStringList associated = associations(names, false);
        for (const MimeAppsFile& file : files_) {
            for (const QString& id : idsFor(file.groups.value(defaultGroup), names)) {
                if (associated.contains(id))
                    return id;
            }
        }
        return associated.value(0);
    }

private:
    const QList<DesktopEntry>& apps_;
    QList<MimeAppsFile> files_;
    QHash<QString, const DesktopEntry*> byId_;
    QList<QHash<QString, QString>> caches_; // per application folder
};

} // namespace

ApplicationChoice applicationsForType(const QMimeType& type, const QList<DesktopEntry>& apps, const XdgEnvironment& env)
{
    const QMimeDatabase db;
    QList<QStringList> typeNames{namesOf(type)};
    for (const QString& ancestor : type.allAncestors())
        typeNames << namesOf(db.mimeTypeForName(ancestor));

    const Lookup lookup(apps, env);
    QStringList order;
    // A program for the more specific type beats a default for a parent type.
    for (const QStringList& names : std::as_const(typeNames)) {
        const QString id = lookup.defaultFor(names);
        if (!id.isEmpty()) {
            order << id;
            break;
        }
    }
    for (const QStringList& names : std::as_const(typeNames)) {
        for (const QString& id : lookup.associations(names, true)) {
            if (!order.contains(id))
                order << id;
        }
    }

    ApplicationChoice choice;
    for (const QString& id : std::as_const(order))
        choice.registered << *lookup.find(id);
    for (const DesktopEntry& app : apps) {
        if (!app.noDisplay && !order.contains(app.id))
            choice.others << app;
    }
    std::stable_sort(choice.others.begin(), choice.others.end(), [](const DesktopEntry& a, const DesktopEntry& b) {
        const int byName = a.name.compare(b.name, Qt::CaseInsensitive);
        return byName != 0 ? byName < 0 : a.id < b.id;
    });
    return choice;
}

} // namespace desktop
