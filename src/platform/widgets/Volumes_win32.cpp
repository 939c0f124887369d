/*
 * Presents Windows drives as portable volumes and turns a volume back into what the drive code
 * expects. Kinds are mapped in both directions, and labels pass between QString and the local
 * 8-bit encoding because the drive code works on ANSI bytes. Roots are spelt one way, lower-case
 * letter, colon and backslash, so the root derived from "C:\Work" equals the listed "c:\" byte for
 * byte.
 */
#include "platform/widgets/Volumes.h"

#include "platform/widgets/Drives_win32.h"

#include <windows.h>

#include <cctype>
#include <string>

namespace platform {

namespace {

Volume::Kind kindOf(win32::DriveKind kind)
{
    switch (kind) {
    case win32::DriveKind::Removable:
        return Volume::Kind::Removable;
    case win32::DriveKind::Remote:
        return Volume::Kind::Network;
    case win32::DriveKind::CdRom:
        return Volume::Kind::Optical;
    case win32::DriveKind::RamDisk:
        return Volume::Kind::Ram;
    case win32::DriveKind::Fixed:
        break;
    }
    return Volume::Kind::Fixed;
}

win32::DriveKind driveKindOf(Volume::Kind kind)
{
    switch (kind) {
    case Volume::Kind::Removable:
        return win32::DriveKind::Removable;
    case Volume::Kind::Network:
        return win32::DriveKind::Remote;
    case Volume::Kind::Optical:
        return win32::DriveKind::CdRom;
    case Volume::Kind::Ram:
        return win32::DriveKind::RamDisk;
    case Volume::Kind::Fixed:
        break;
    }
    return win32::DriveKind::Fixed;
}

bool hasDriveLetter(const QByteArray& path)
{
    // The cast is needed because std::isalpha is undefined for negative values, which bytes above
    // 127 are where char is signed.
    return path.size() >= 2 && path.at(1) == ':' && std::isalpha(static_cast<unsigned char>(path.at(0)));
}

char lowerLetter(char letter)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
}

// "x:" and a backslash, the letter in lower case.
QByteArray driveRoot(char letter)
{
    return QByteArray(1, lowerLetter(letter)) + ":\\";
}

} // namespace

QList<Volume> systemVolumes()
{
    QList<Volume> volumes;
    for (const win32::Drive& drive : win32::logicalDrives())
        volumes.append({driveRoot(drive.letter), QString::fromLocal8Bit(QByteArray::fromStdString(drive.label)),
                        kindOf(drive.kind), QByteArray::fromStdString(drive.networkName)});
    return volumes;
}

QByteArray systemRootOf(const QByteArray& path)
{
    if (!hasDriveLetter(path))
        return {};
    return driveRoot(path.at(0));
}

QByteArray volumeEntryFolder(const QByteArray& rootPath)
{
    if (!hasDriveLetter(rootPath))
        return rootPath;
    // Without a backslash, "c:" means the current folder on that drive, perhaps "c:\work", whereas
    // "c:\" would name its root.
    const char drive[] = {rootPath.at(0), ':', '\0'};
    std::string folder(MAX_PATH + 1, '\0');
    for (;;) {
        const DWORD length = ::GetFullPathNameA(drive, static_cast<DWORD>(folder.size()), folder.data(), nullptr);
        if (length == 0)
            return rootPath;
        // On success the length leaves out the terminating null; for a buffer too small it is the
        // size needed including the null. Resizing to it therefore suffices, and the loop covers a
        // folder that changes between calls.
        if (length < folder.size()) {
            // As the current folder is spelt: without a separator at the
            // end but at the root (wine adds one).
            folder.resize(length);
            // Three characters are a bare root such as "c:\", which must keep its separator.
            if (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/'))
                folder.pop_back();
            return QByteArray::fromStdString(folder);
        }
        folder.resize(length);
    }
}

QString volumeText(const Volume& volume)
{
    const char letter = volume.rootPath.isEmpty() ? '?' : lowerLetter(volume.rootPath.at(0));
    return QString::fromLocal8Bit(QByteArray::fromStdString(win32::driveText(
        letter, driveKindOf(volume.kind), volume.label.toLocal8Bit().toStdString(), volume.networkName.toStdString())));
}

} // namespace platform
