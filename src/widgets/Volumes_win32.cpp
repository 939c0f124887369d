/*
 * Answers the volume queries from drive letters and words the selector's text. Roots are spelt by
 * driveRoot() both in the list and in systemRootOf(), so a path's root compares equal to its entry
 * in the list. Kinds are translated on the way in by kindOf() and back by driveKindOf() when
 * volumeText() hands the volume to win32::driveText().
 */
#include "widgets/Volumes.h"

#include "widgets/Drives_win32.h"

#include <windows.h>

#include <cctype>
#include <string>

namespace widgets {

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

bool hasDriveLetter(const QString& path)
{
    // The limit of 0x80 is needed because isLetter() also accepts letters such as "ä", which name
    // no drive.
    return path.size() >= 2 && path.at(1) == u':' && path.at(0).unicode() < 0x80 && path.at(0).isLetter();
}

char lowerLetter(QChar letter)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(letter.toLatin1())));
}

// "x:" and a backslash, the letter in lower case.
QString driveRoot(QChar letter)
{
    return QChar::fromLatin1(lowerLetter(letter)) + QStringLiteral(":\\");
}

} // namespace

QList<Volume> systemVolumes()
{
    QList<Volume> volumes;
    for (const win32::Drive& drive : win32::logicalDrives())
        volumes.append({driveRoot(QChar::fromLatin1(drive.letter)), toNativeText(drive.label), kindOf(drive.kind),
                        toNativeText(drive.networkName)});
    return volumes;
}

QString systemRootOf(const QString& path)
{
    if (!hasDriveLetter(path))
        return {};
    return driveRoot(path.at(0));
}

QString volumeEntryFolder(const QString& rootPath)
{
    if (!hasDriveLetter(rootPath))
        return rootPath;
    // The drive goes without a backslash: "c:" resolves to the folder remembered for the drive,
    // "c:\" would give the root itself.
    const wchar_t drive[] = {static_cast<wchar_t>(rootPath.at(0).unicode()), L':', L'\0'};
    std::wstring folder(MAX_PATH + 1, L'\0');
    for (;;) {
        const DWORD length = ::GetFullPathNameW(drive, static_cast<DWORD>(folder.size()), folder.data(), nullptr);
        if (length == 0)
            return rootPath;
        // On success the length leaves out the closing zero and so is below the buffer size;
        // otherwise it is the size needed, zero included, and the call is repeated with that much
        // room.
        if (length < folder.size()) {
            // As the current folder is spelt: without a separator at the
            // end but at the root (wine adds one).
            folder.resize(length);
            // Three characters are a bare root such as "c:\", which keeps its separator;
            // "c:\work\" becomes "c:\work".
            if (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/'))
                folder.pop_back();
            return toNativeText(folder);
        }
        folder.resize(length);
    }
}

QString volumeText(const Volume& volume)
{
    // A volume without a root path is shown with "?" for its letter, since at(0) needs a
    // character.
    const char letter = volume.rootPath.isEmpty() ? '?' : lowerLetter(volume.rootPath.at(0));
    return toNativeText(win32::driveText(letter, driveKindOf(volume.kind), volume.label.toStdWString(),
                                         volume.networkName.toStdWString()));
}

} // namespace widgets
