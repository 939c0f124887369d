/*
 * Turns the bit mask of drive letters that Windows reports into a list of drives with their
 * display text. logicalDrives() walks the letters and asks for the type first, since the type
 * decides whether a label and a network name are queried at all. driveText() then builds the text
 * from those values alone, without touching the drive. A query that fails yields an empty string,
 * so the drive is still listed, only with less text.
 */
#include "widgets/Drives_win32.h"

#include <windows.h>
#include <winnetwk.h>

#include <optional>
#include <utility>

namespace widgets::win32 {

namespace {
std::optional<DriveKind> kindOf(const wchar_t* root)
{
    switch (::GetDriveTypeW(root)) {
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
    // Unknown types and roots that do not exist end here, and logicalDrives() then leaves the
    // letter out.
    default:
        return std::nullopt;
    }
}

std::wstring volumeLabel(const wchar_t* root)
{
    wchar_t label[MAX_PATH + 1] = {};
    // An empty CD-ROM drive must not bring up "insert a disk". For this
    // thread alone: the list is read again on a thread of its own.
    DWORD previous = 0;
    ::SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previous);
    const BOOL ok = ::GetVolumeInformationW(root, label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0);
    ::SetThreadErrorMode(previous, nullptr);
    return ok ? std::wstring(label) : std::wstring();
}

std::wstring networkNameOf(const wchar_t* device)
{
    wchar_t name[MAX_PATH + 1] = {};
    DWORD size = MAX_PATH + 1;
    if (::WNetGetConnectionW(device, name, &size) != NO_ERROR)
        return {};
    return name;
}

std::wstring lowerCase(std::wstring text)
{
    if (!text.empty())
        ::CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}
} // namespace

std::wstring driveText(char letter, DriveKind kind, const std::wstring& label, const std::wstring& networkName)
{
    // The braces make a string of two characters, so 'c' gives "c:".
    std::wstring text{static_cast<wchar_t>(letter), L':'};
    switch (kind) {
    case DriveKind::Removable:
        break;
    case DriveKind::Remote:
        if (!networkName.empty()) {
            text += L' ' + networkName;
            break;
        }
        // Without a network name a network drive is shown like a local one: 'x' with the label
        // "Data" gives "x: [data]".
        [[fallthrough]];
    case DriveKind::Fixed:
    case DriveKind::CdRom:
    case DriveKind::RamDisk:
        if (!label.empty())
            text += L" [" + label + L']';
        break;
    }
    // Lowered last, so that label and network name are covered as well as the letter.
    return lowerCase(std::move(text));
}

std::vector<Drive> logicalDrives()
{
    std::vector<Drive> drives;
    const DWORD present = ::GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        // Bit 0 stands for A, so a mask of binary 1100 lists C and D.
        if ((present & (DWORD{1} << i)) == 0)
            continue;
        const auto upper = static_cast<wchar_t>(L'A' + i);
        const wchar_t root[] = {upper, L':', L'\\', L'\0'};
        // WNetGetConnectionW takes the device name without a backslash, while the volume calls
        // need the root with one.
        const wchar_t device[] = {upper, L':', L'\0'};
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

} // namespace widgets::win32
