#include "platform/widgets/Drives_win32.h"
#include "support/Win32Fixtures.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using platform::win32::Drive;
using platform::win32::DriveKind;
using platform::win32::driveText;
using platform::win32::logicalDrives;

namespace {

struct TextCase {
    const char* name;
    char letter;
    DriveKind kind;
    std::string label;
    std::string networkName;
    std::string text;
};

class DriveText : public ::testing::TestWithParam<TextCase> {};

TEST_P(DriveText, AsTheSelectorShowsIt)
{
    const TextCase& c = GetParam();
    EXPECT_EQ(driveText(c.letter, c.kind, c.label, c.networkName), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DriveText,
    ::testing::Values(TextCase{"FixedWithLabel", 'c', DriveKind::Fixed, "System", "", "c: [system]"},
                      TextCase{"FixedWithoutLabel", 'c', DriveKind::Fixed, "", "", "c:"},
                      TextCase{"CdRom", 'd', DriveKind::CdRom, "AUDIO_CD", "", "d: [audio_cd]"},
                      TextCase{"RamDisk", 'r', DriveKind::RamDisk, "RAM Disk", "", "r: [ram disk]"},
                      TextCase{"RemovableShowsNoLabel", 'a', DriveKind::Removable, "DISKETTE", "", "a:"},
                      TextCase{"NetworkName", 'x', DriveKind::Remote, "Daten", "\\\\Server\\Freigabe",
                               "x: \\\\server\\freigabe"},
                      TextCase{"NetworkLabelWithoutName", 'y', DriveKind::Remote, "Daten", "", "y: [daten]"},
                      TextCase{"NetworkWithNothing", 'y', DriveKind::Remote, "", "", "y:"},
                      TextCase{"UpperLetter", 'E', DriveKind::Fixed, "Backup", "", "e: [backup]"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; });

TEST(DriveText, AnsiLabelInLowerCase)
{
    if (::GetACP() != 1252)
        GTEST_SKIP() << "ANSI code page " << ::GetACP();
    EXPECT_EQ(driveText('c', DriveKind::Fixed,
                        "GR\xd6\xdf"
                        "E",
                        ""),
              "c: [gr\xf6\xdf"
              "e]");
}

const Drive* find(const std::vector<Drive>& drives, char letter)
{
    const auto it = std::find_if(drives.begin(), drives.end(), [letter](const Drive& d) { return d.letter == letter; });
    return it == drives.end() ? nullptr : &*it;
}

TEST(LogicalDrives, EveryDriveOnceInLetterOrder)
{
    const std::vector<Drive> drives = logicalDrives();
    ASSERT_FALSE(drives.empty());
    for (std::size_t i = 0; i < drives.size(); ++i) {
        const Drive& d = drives[i];
        EXPECT_TRUE(d.letter >= 'a' && d.letter <= 'z') << d.letter;
        if (i > 0) {
            EXPECT_LT(drives[i - 1].letter, d.letter);
        }
        EXPECT_EQ(d.text, driveText(d.letter, d.kind, d.label, d.networkName));
        const DWORD bit = DWORD{1} << (d.letter - 'a');
        EXPECT_NE(::GetLogicalDrives() & bit, 0u) << d.letter;
    }
}

TEST(LogicalDrives, HoldsTheWindowsDrive)
{
    char windows[MAX_PATH + 1] = {};
    ASSERT_NE(::GetWindowsDirectoryA(windows, sizeof windows), 0u);
    const char letter = static_cast<char>(windows[0] | 0x20);
    const std::vector<Drive> drives = logicalDrives();
    const Drive* d = find(drives, letter);
    ASSERT_NE(d, nullptr) << windows;
    EXPECT_EQ(d->kind, DriveKind::Fixed);
    EXPECT_EQ(d->text.substr(0, 2), (std::string{letter, ':'}));
}

// wine maps C: to the prefix's drive_c and Z: to the Linux root; neither
// has a label there, and the root's cannot be read.
TEST(LogicalDrives, WineDrives)
{
    if (!support::underWine())
        GTEST_SKIP() << "not under wine";
    const std::vector<Drive> drives = logicalDrives();
    for (const char letter : {'c', 'z'}) {
        const Drive* d = find(drives, letter);
        ASSERT_NE(d, nullptr) << letter;
        EXPECT_EQ(d->kind, DriveKind::Fixed) << letter;
        EXPECT_TRUE(d->networkName.empty());
        const std::string bare{letter, ':'};
        EXPECT_EQ(d->label.empty() ? d->text : d->text.substr(0, 4), d->label.empty() ? bare : bare + " [");
    }
    EXPECT_EQ(find(drives, 'z')->text, "z:");
}

} // namespace
