#include "widgets/Volumes.h"

#include <QFile>
#include <QStorageInfo>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace widgets {

namespace {

bool isAtOrUnder(const QByteArray& path, const QByteArray& folder)
{
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == '/');
}

bool isStrictlyUnder(const QByteArray& path, const QByteArray& folder)
{
    return path.size() > folder.size() + 1 && isAtOrUnder(path, folder);
}

bool isOneOf(const QByteArray& value, std::initializer_list<const char*> list)
{
    return std::any_of(list.begin(), list.end(), [&](const char* s) { return value == s; });
}

// Kernel interfaces and bookkeeping mounts nobody browses for files.
bool isPseudoFileSystem(const QByteArray& type)
{
    return isOneOf(type, {"proc",      "sysfs",   "cgroup",      "cgroup2",  "devpts", "devtmpfs",   "mqueue",
                          "tracefs",   "debugfs", "securityfs",  "pstore",   "bpf",    "configfs",   "fusectl",
                          "hugetlbfs", "autofs",  "binfmt_misc", "efivarfs", "nsfs",   "rpc_pipefs", "selinuxfs"});
}

// Best effort: the kernel's removable flag of the disk behind a device node
// such as /dev/sdb1 (a partition's flag sits on its disk, one level up).
bool isRemovableDevice(const QByteArray& device)
{
    char resolved[PATH_MAX];
    if (!device.startsWith("/dev/") || !::realpath(device.constData(), resolved))
        return false;
    const QByteArray real(resolved);
    const QByteArray block = "/sys/class/block/" + real.mid(real.lastIndexOf('/') + 1);
    const QByteArray disk = ::access((block + "/partition").constData(), F_OK) == 0 ? block + "/.." : block;
    const int fd = ::open((disk + "/removable").constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char flag = '0';
    const bool read = ::read(fd, &flag, 1) == 1;
    ::close(fd);
    return read && flag == '1';
}

bool isDirectory(const QByteArray& path)
{
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

bool isUserVolume(const QByteArray& rootPath, const QByteArray& fileSystemType)
{
    if (rootPath == "/")
        return true;
    if (isPseudoFileSystem(fileSystemType))
        return false;
    // Container layers and snap packages are mounted by the system.
    if (fileSystemType == "overlay")
        return false;
    if (fileSystemType == "squashfs" && (isAtOrUnder(rootPath, "/snap") || isAtOrUnder(rootPath, "/var/lib/snapd")))
        return false;
    for (const char* system : {"/proc", "/sys", "/dev", "/var/run", "/var/lock"}) {
        if (isAtOrUnder(rootPath, system))
            return false;
    }
    // /run holds runtime state; only the media a desktop mounts there count.
    if (isAtOrUnder(rootPath, "/run"))
        return isStrictlyUnder(rootPath, "/run/media");
    return true;
}

Volume::Kind volumeKind(const QByteArray& rootPath, const QByteArray& fileSystemType, bool removableDevice)
{
    if (isOneOf(fileSystemType, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs", "davfs", "fuse.davfs"}))
        return Volume::Kind::Network;
    if (isOneOf(fileSystemType, {"iso9660", "udf"}))
        return Volume::Kind::Optical;
    if (isOneOf(fileSystemType, {"tmpfs", "ramfs"}))
        return Volume::Kind::Ram;
    if (removableDevice || isStrictlyUnder(rootPath, "/run/media") || isStrictlyUnder(rootPath, "/media"))
        return Volume::Kind::Removable;
    return Volume::Kind::Fixed;
}

QList<Volume> systemVolumes()
{
    QList<Volume> volumes;
    for (const QStorageInfo& info : QStorageInfo::mountedVolumes()) {
        const QByteArray root = QFile::encodeName(info.rootPath());
        const QByteArray type = info.fileSystemType();
        // Containers bind single files (resolv.conf, hosts) as mounts.
        if (!isUserVolume(root, type) || !isDirectory(root))
            continue;
        volumes.append({root, info.name(), volumeKind(root, type, isRemovableDevice(info.device()))});
    }
    std::stable_sort(volumes.begin(), volumes.end(),
                     [](const Volume& a, const Volume& b) { return a.rootPath < b.rootPath; });
    // Mounts stacked on one mount point: the last one mounted is what is seen.
    QList<Volume> unique;
    for (const Volume& v : volumes) {
        if (!unique.isEmpty() && unique.last().rootPath == v.rootPath)
            unique.last() = v;
        else
            unique.append(v);
    }
    return unique;
}

QByteArray systemRootOf(const QByteArray& path)
{
    // QStorageInfo takes a QString, which cannot carry bytes that are not
    // valid UTF-8, and asks the system by path, which takes no more than
    // PATH_MAX; mount points have plain and short names, so the nearest
    // folder above that passes both lies on the same volume.
    QByteArray p = path;
    while (p.size() > 1 && (p.size() >= PATH_MAX || QFile::encodeName(QFile::decodeName(p)) != p)) {
        const qsizetype slash = p.lastIndexOf('/');
        if (slash < 0)
            return {};
        p.truncate(slash == 0 ? 1 : slash);
    }
    return QFile::encodeName(QStorageInfo(QFile::decodeName(p)).rootPath());
}

QByteArray volumeEntryFolder(const QByteArray& rootPath)
{
    return rootPath;
}

QString volumeText(const Volume& volume)
{
    const QString path = QFile::decodeName(volume.rootPath);
    return volume.label.isEmpty() ? path : path + QStringLiteral(" [") + volume.label + u']';
}

} // namespace widgets
