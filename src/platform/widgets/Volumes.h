#pragma once

#include "platform/core/ScopedRestore.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace platform {

// One mounted volume as the drive selector offers it.
struct Volume {
    enum class Kind { Fixed, Removable, Network, Optical, Ram };

    QByteArray rootPath; // mount point, raw bytes
    QString label;       // file system label; empty when it has none
    Kind kind = Kind::Fixed;
};

// The mounted volumes a user would pick, sorted by root path: pseudo and
// system file systems are left out, "/" is always there.
QList<Volume> mountedVolumes();
// Mount point of the volume that holds path, raw bytes; empty when unknown.
QByteArray volumeRootOf(const QByteArray& path);

// What the system reports, per system; the two queries above ask these
// unless a test replaced them.
QList<Volume> systemVolumes();
QByteArray systemRootOf(const QByteArray& path);

// The rules mountedVolumes() applies to each mount.
bool isUserVolume(const QByteArray& rootPath, const QByteArray& fileSystemType);
Volume::Kind volumeKind(const QByteArray& rootPath, const QByteArray& fileSystemType, bool removableDevice);

// Test seam: replaces the two queries above, so that a test can present
// folders as volumes; an empty function leaves its query to the system.
// Replaced through ScopedRestore.
struct VolumeSource {
    std::function<QList<Volume>()> list;
    std::function<QByteArray(const QByteArray&)> rootOf;
};
VolumeSource& volumeSource();

} // namespace platform
