#pragma once

#include <string>
#include <vector>

namespace widgets::win32 {

// What GetDriveTypeW says of a drive; other types are not offered.
enum class DriveKind { Removable, Fixed, Remote, CdRom, RamDisk };

// One drive as the drive selector offers it.
struct Drive {
    char letter = 'c'; // lower case
    DriveKind kind = DriveKind::Fixed;
    std::wstring label;       // volume label; empty when none or unreadable
    std::wstring networkName; // "\\server\share" of a network drive; empty when none
    std::wstring text;        // the selector's text, see driveText()
};

// The drives GetLogicalDrives reports, in letter order, each with its kind,
// label and network name. Removable drives are not asked for a label, so
// that an empty floppy or card reader does not stall the list.
std::vector<Drive> logicalDrives();

// The selector's text for a drive, in lower case: "c: [label]" for fixed,
// CD-ROM and RAM drives ("c:" without a label), "x: \\server\share" for
// network drives ("x: [label]" without a network name), "a:" for removable
// ones.
std::wstring driveText(char letter, DriveKind kind, const std::wstring& label, const std::wstring& networkName);

} // namespace widgets::win32
