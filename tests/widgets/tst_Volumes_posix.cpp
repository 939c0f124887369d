// The volumes of Linux: which mounts a user is offered, the kind each one
// is shown as, and the mounts of this machine.

#include "widgets/Volumes.h"

#include <QTest>

using widgets::Volume;

// Two rules are checked as tables and the live system is checked on its own. The rule tests hand
// isUserVolume and volumeKind a mount's root and file system type as plain bytes, so their rows
// need no such mount on the test machine. Qt Test runs a _data slot first and then the slot it is
// named after once per row. realMountedVolumes has no table: it asks mountedVolumes for what is
// really mounted and so checks only properties that do not depend on the machine's disks.
class tst_Volumes : public QObject {
    Q_OBJECT

private slots:
    void userVolumeRule_data();
    void userVolumeRule();
    void volumeKindRule_data();
    void volumeKindRule();
    void realMountedVolumes();
};

void tst_Volumes::userVolumeRule_data()
{
    // Columns come before rows, and a row streams its values in column order. QFETCH finds a
    // column by name and type, so renaming one here means renaming the variable in userVolumeRule
    // too.
    QTest::addColumn<QByteArray>("root");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<bool>("offered");

    // The QByteArray wrapper is needed: Qt Test stores a bare string literal streamed into a row
    // as a QString, which would not match the column's type.
    QTest::addRow("root") << QByteArray("/") << QByteArray("ext4") << true;
    // Overlay is offered here because it is mounted at "/". The "container layer" row has the same
    // type below /var/lib/docker and is refused, so the type alone cannot decide.
    QTest::addRow("container root") << QByteArray("/") << QByteArray("overlay") << true;
    QTest::addRow("home") << QByteArray("/home") << QByteArray("ext4") << true;
    QTest::addRow("disk below /mnt") << QByteArray("/mnt/data") << QByteArray("xfs") << true;
    QTest::addRow("stick below /media") << QByteArray("/media/usb") << QByteArray("vfat") << true;
    QTest::addRow("stick below /run/media") << QByteArray("/run/media/anna/STICK") << QByteArray("vfat") << true;
    QTest::addRow("tmpfs on /tmp") << QByteArray("/tmp") << QByteArray("tmpfs") << true;
    QTest::addRow("network share") << QByteArray("/srv/share") << QByteArray("nfs4") << true;
    QTest::addRow("boot partition") << QByteArray("/boot/efi") << QByteArray("vfat") << true;
    // Squashfs is not refused by type either: only the row below /snap expects false.
    QTest::addRow("squashfs image outside snaps") << QByteArray("/opt/image") << QByteArray("squashfs") << true;
    // A plain prefix test for "/proc" would also match "/procedures". The match has to end at a
    // slash or at the end of the path.
    QTest::addRow("name merely starting like /proc") << QByteArray("/procedures") << QByteArray("ext4") << true;
    QTest::addRow("name merely starting like /run") << QByteArray("/running") << QByteArray("ext4") << true;
    QTest::addRow("proc") << QByteArray("/proc") << QByteArray("proc") << false;
    QTest::addRow("binfmt_misc") << QByteArray("/proc/sys/fs/binfmt_misc") << QByteArray("binfmt_misc") << false;
    QTest::addRow("sysfs") << QByteArray("/sys") << QByteArray("sysfs") << false;
    QTest::addRow("cgroup2") << QByteArray("/sys/fs/cgroup") << QByteArray("cgroup2") << false;
    // Tmpfs is offered on /tmp, so here it is the place below /sys that rules the mount out.
    QTest::addRow("tmpfs below /sys") << QByteArray("/sys/fs/cgroup") << QByteArray("tmpfs") << false;
    QTest::addRow("devtmpfs") << QByteArray("/dev") << QByteArray("devtmpfs") << false;
    QTest::addRow("shared memory") << QByteArray("/dev/shm") << QByteArray("tmpfs") << false;
    QTest::addRow("devpts") << QByteArray("/dev/pts") << QByteArray("devpts") << false;
    QTest::addRow("runtime state") << QByteArray("/run") << QByteArray("tmpfs") << false;
    QTest::addRow("user runtime") << QByteArray("/run/user/1000") << QByteArray("tmpfs") << false;
    // /run is refused and so is /run/media, yet /run/media/anna/STICK is offered: the exception
    // begins one level below /run/media.
    QTest::addRow("/run/media itself") << QByteArray("/run/media") << QByteArray("tmpfs") << false;
    QTest::addRow("lock folder") << QByteArray("/var/lock") << QByteArray("tmpfs") << false;
    // Nothing about the path /efivars marks it as the system's, so the type has to rule it out.
    // The same goes for autofs on /net.
    QTest::addRow("pseudo type elsewhere") << QByteArray("/efivars") << QByteArray("efivarfs") << false;
    QTest::addRow("automounter") << QByteArray("/net") << QByteArray("autofs") << false;
    QTest::addRow("container layer") << QByteArray("/var/lib/docker/overlay2/x/merged") << QByteArray("overlay")
                                     << false;
    QTest::addRow("snap") << QByteArray("/snap/core/123") << QByteArray("squashfs") << false;
}

void tst_Volumes::userVolumeRule()
{
    QFETCH(QByteArray, root);
    QFETCH(QByteArray, type);
    QFETCH(bool, offered);

    QCOMPARE(widgets::isUserVolume(root, type), offered);
}

void tst_Volumes::volumeKindRule_data()
{
    QTest::addColumn<QByteArray>("root");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<bool>("removableDevice");
    // The kind travels as an int, so a failed comparison prints numbers in the order of the enum;
    // volumeKindRule casts the result to match.
    QTest::addColumn<int>("kind");

    QTest::addRow("system disk") << QByteArray("/") << QByteArray("ext4") << false << int(Volume::Kind::Fixed);
    QTest::addRow("NFS") << QByteArray("/mnt/nas") << QByteArray("nfs") << false << int(Volume::Kind::Network);
    QTest::addRow("NFS 4") << QByteArray("/mnt/nas") << QByteArray("nfs4") << false << int(Volume::Kind::Network);
    QTest::addRow("CIFS") << QByteArray("/mnt/share") << QByteArray("cifs") << false << int(Volume::Kind::Network);
    QTest::addRow("SMB 3") << QByteArray("/mnt/share") << QByteArray("smb3") << false << int(Volume::Kind::Network);
    // The type carries the FUSE subtype after the dot, and it decides although the mount lies in a
    // home folder.
    QTest::addRow("SSHFS") << QByteArray("/home/a/remote") << QByteArray("fuse.sshfs") << false
                           << int(Volume::Kind::Network);
    QTest::addRow("WebDAV") << QByteArray("/mnt/dav") << QByteArray("davfs") << false << int(Volume::Kind::Network);
    // Both signs of a removable volume are present, the place below /media and the device flag,
    // yet the type iso9660 wins. Testing for removable first would break this row.
    QTest::addRow("CD below /media") << QByteArray("/media/cdrom") << QByteArray("iso9660") << true
                                     << int(Volume::Kind::Optical);
    QTest::addRow("DVD") << QByteArray("/mnt/dvd") << QByteArray("udf") << false << int(Volume::Kind::Optical);
    QTest::addRow("tmpfs") << QByteArray("/tmp") << QByteArray("tmpfs") << false << int(Volume::Kind::Ram);
    QTest::addRow("ramfs") << QByteArray("/mnt/ram") << QByteArray("ramfs") << false << int(Volume::Kind::Ram);
    // The place alone is enough here, as the device flag is false. The row "removable device
    // elsewhere" is the reverse: /mnt/usb says nothing and the flag decides.
    QTest::addRow("below /run/media") << QByteArray("/run/media/anna/STICK") << QByteArray("vfat") << false
                                      << int(Volume::Kind::Removable);
    QTest::addRow("below /media") << QByteArray("/media/usb") << QByteArray("exfat") << false
                                  << int(Volume::Kind::Removable);
    QTest::addRow("removable device elsewhere")
        << QByteArray("/mnt/usb") << QByteArray("vfat") << true << int(Volume::Kind::Removable);
    QTest::addRow("name merely starting like /media")
        << QByteArray("/mediathek") << QByteArray("ext4") << false << int(Volume::Kind::Fixed);
}

void tst_Volumes::volumeKindRule()
{
    QFETCH(QByteArray, root);
    QFETCH(QByteArray, type);
    QFETCH(bool, removableDevice);
    QFETCH(int, kind);

    QCOMPARE(int(widgets::volumeKind(root, type, removableDevice)), kind);
}

// The volumes of this machine: "/" among them, none of the system's own
// pseudo file systems, in order of their paths.
void tst_Volumes::realMountedVolumes()
{
    const QList<Volume> volumes = widgets::mountedVolumes();

    // The paths are gathered first so that a failure can print the whole list.
    QByteArrayList roots;
    for (const Volume& v : volumes)
        roots.append(v.rootPath);
    QVERIFY2(roots.contains("/"), roots.join(' ').constData());
    for (const QByteArray& root : roots) {
        // The name itself or the name plus a slash counts as a hit, so a disk mounted at /devel
        // would pass. /run is left out because sticks below /run/media are offered.
        for (const char* system : {"/proc", "/sys", "/dev"})
            QVERIFY2(root != system && !root.startsWith(QByteArray(system) + '/'), root.constData());
    }
    // Starts at 1 because each path is compared with the one before it. The strict comparison also
    // fails on a path listed twice; a list holding just "/" passes without a comparison.
    for (qsizetype i = 1; i < roots.size(); ++i)
        QVERIFY2(roots.at(i - 1) < roots.at(i), roots.join(' ').constData());
    QCOMPARE(widgets::volumeRootOf("/"), QByteArray("/"));
}

// The class is declared in this source file, so moc's output has to be included below it, under
// the source's own name.
QTEST_MAIN(tst_Volumes)
#include "tst_Volumes_posix.moc"
