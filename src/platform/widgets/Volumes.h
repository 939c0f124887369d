#pragma once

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

// The process's current directory as raw bytes; empty when it cannot be
// read (for instance after it was removed).
QByteArray currentDirectory();

// The rules mountedVolumes() applies to each mount.
bool isUserVolume(const QByteArray& rootPath, const QByteArray& fileSystemType);
Volume::Kind volumeKind(const QByteArray& rootPath, const QByteArray& fileSystemType,
                        bool removableDevice);

// Test seam: replaces the two queries above, so that a test can present
// folders as volumes. Empty functions restore the real ones.
void setVolumeSource(std::function<QList<Volume>()> list,
                     std::function<QByteArray(const QByteArray&)> rootOf);

} // namespace platform
