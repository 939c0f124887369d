#pragma once

#include "platform/ScopedRestore.h"
#include "widgets/NativeText.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace widgets {

// One mounted volume as the drive selector offers it.
struct Volume {
    enum class Kind { Fixed, Removable, Network, Optical, Ram };

    NativeText rootPath; // mount point (Linux) or drive root "c:\" (Windows)
    QString label;       // file system label; empty when it has none
    Kind kind = Kind::Fixed;
    QString networkName{}; // the share of a network drive, "\\server\share" (Windows)

    friend bool operator==(const Volume&, const Volume&) = default;
};

// The mounted volumes a user would pick, sorted by root path. Linux: pseudo
// and system file systems are left out, "/" is always there. Windows: every
// drive letter the system reports, the root's letter in lower case.
QList<Volume> mountedVolumes();
// The root of the volume that holds path, as mountedVolumes() names it;
// empty when unknown (on Windows: for a path without a drive letter, such as
// "\\server\share\folder").
NativeText volumeRootOf(const NativeText& path);

// The folder that choosing the volume enters: on Linux its root; on Windows
// what the system resolves for the bare drive "x:", its root or the folder
// the process remembers for that drive.
NativeText volumeEntryFolder(const NativeText& rootPath);

// The selector's text: "mount path [label]" on Linux; on Windows, in lower
// case, "c: [label]", "x: \\server\share" for a network drive, "a:" for a
// removable one.
QString volumeText(const Volume& volume);

// What the system reports, per system; mountedVolumes() and volumeRootOf()
// ask these unless a test replaced them.
QList<Volume> systemVolumes();
NativeText systemRootOf(const NativeText& path);

#ifndef _WIN32
// The rules mountedVolumes() applies to each mount.
bool isUserVolume(const QByteArray& rootPath, const QByteArray& fileSystemType);
Volume::Kind volumeKind(const QByteArray& rootPath, const QByteArray& fileSystemType, bool removableDevice);
#endif

// Test seam: replaces the two system queries, so that a test can present
// folders as volumes; an empty function leaves its query to the system.
// Replaced through ScopedRestore.
struct VolumeSource {
    std::function<QList<Volume>()> list;
    std::function<NativeText(const NativeText&)> rootOf;
};
VolumeSource& volumeSource();

} // namespace widgets
