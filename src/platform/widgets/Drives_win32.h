#pragma once

#include <string>
#include <vector>

namespace platform::win32 {

// What GetDriveTypeA says of a drive; other types are not offered.
enum class DriveKind { Removable, Fixed, Remote, CdRom, RamDisk };

// One drive as the drive selector offers it.
struct Drive {
    char letter = 'c'; // lower case
    DriveKind kind = DriveKind::Fixed;
    std::string label;       // volume label, ANSI code page; empty when none or unreadable
    std::string networkName; // "\\server\share" of a network drive; empty when none
    std::string text;        // the selector's text, see driveText()
};

// The drives GetLogicalDrives reports, in letter order, each with its kind,
// label and network name. Removable drives are not asked for a label, so
// that an empty floppy or card reader does not stall the list.
std::vector<Drive> logicalDrives();

// The selector's text for a drive, in lower case: "c: [label]" for fixed,
// CD-ROM and RAM drives ("c:" without a label), "x: \\server\share" for
// network drives ("x: [label]" without a network name), "a:" for removable
// ones.
std::string driveText(char letter, DriveKind kind, const std::string& label, const std::string& networkName);

} // namespace platform::win32
