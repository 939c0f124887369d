/*
 * Builds the list of drives from Win32 queries: a bit mask gives the letters, the type of each
 * drive decides what else is asked about it, and the display text is composed from the answers. A
 * label or network name that cannot be read becomes an empty string, which shortens the text but
 * keeps the drive in the list.
 */
#include "platform/widgets/Drives_win32.h"

#include <windows.h>
#include <winnetwk.h>

#include <optional>
#include <utility>

namespace platform::win32 {

namespace {
// No value for types outside the five, such as an unknown type or a missing root; logicalDrives()
// then skips the letter.
std::optional<DriveKind> kindOf(const char* root)
{
    switch (::GetDriveTypeA(root)) {
    case DRIVE_REMOVABLE:
        return DriveKind::Removable;
    case DRIVE_FIXED:
        return DriveKind::Fixed;
    case DRIVE_REMOTE:
        return DriveKind::Remote;
    case DRIVE_CDROM:
        return DriveKind::CdRom;
    case DRIVE_RAMDISK:
        return DriveKind::RamDisk;
    default:
        return std::nullopt;
    }
}

std::string volumeLabel(const char* root)
{
    char label[MAX_PATH + 1] = {};
    // An empty CD-ROM drive must not bring up "insert a disk".
    const UINT previous = ::SetErrorMode(SEM_FAILCRITICALERRORS);
    const BOOL ok = ::GetVolumeInformationA(root, label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0);
    ::SetErrorMode(previous);
    return ok ? std::string(label) : std::string();
}

std::string networkNameOf(const char* device)
{
    char name[MAX_PATH + 1] = {};
    DWORD size = sizeof name;
    if (::WNetGetConnectionA(device, name, &size) != NO_ERROR)
        return {};
    return name;
}

std::string lowerCase(std::string text)
{
    // CharLowerBuffA works in place on a counted buffer and follows the ANSI code page, so
    // accented letters are lowered as well.
    if (!text.empty())
        ::CharLowerBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}
} // namespace

std::string driveText(char letter, DriveKind kind, const std::string& label, const std::string& networkName)
{
    std::string text{letter, ':'};
    switch (kind) {
    case DriveKind::Removable:
        break;
    case DriveKind::Remote:
        // A connection name takes the place of the label. Without one the drive is written like a
        // local one: letter 'x' with label "DATA" gives "x: [data]".
        if (!networkName.empty()) {
            text += ' ' + networkName;
            break;
        }
        [[fallthrough]];
    case DriveKind::Fixed:
    case DriveKind::CdRom:
    case DriveKind::RamDisk:
        if (!label.empty())
            text += " [" + label + ']';
        break;
    }
    return lowerCase(std::move(text));
}

std::vector<Drive> logicalDrives()
{
    std::vector<Drive> drives;
    const DWORD present = ::GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        // Bit 0 is drive A, so a mask of binary 1100 yields i = 2 and 3, drives C and D.
        if ((present & (DWORD{1} << i)) == 0)
            continue;
        const char upper = static_cast<char>('A' + i);
        // The type and label queries take the root with its backslash, WNetGetConnectionA the bare
        // device name, hence two spellings.
        const char root[] = {upper, ':', '\\', '\0'};
        const char device[] = {upper, ':', '\0'};
        const std::optional<DriveKind> kind = kindOf(root);
        if (!kind)
            continue;
        Drive drive;
        drive.letter = static_cast<char>('a' + i);
        drive.kind = *kind;
        if (*kind != DriveKind::Removable)
            drive.label = volumeLabel(root);
        if (*kind == DriveKind::Remote)
            drive.networkName = networkNameOf(device);
        drive.text = driveText(drive.letter, drive.kind, drive.label, drive.networkName);
        drives.push_back(std::move(drive));
    }
    return drives;
}

} // namespace platform::win32
