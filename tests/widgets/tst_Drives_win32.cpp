/*
 * Checks the text shown for a drive and the list of drives the system reports. A table runs
 * through the rules of driveText(): letter, label and network name come out in lower case, a label
 * stands in brackets, a removable drive shows its letter alone. The tests on logicalDrives() use
 * the machine's real drives and compare them with what Windows itself answers; the last one runs
 * under wine only.
 */
#include "support/Win32Fixtures.h"
#include "widgets/Drives_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using widgets::win32::Drive;
using widgets::win32::DriveKind;
using widgets::win32::driveText;
using widgets::win32::logicalDrives;

namespace {

struct TextCase {
    const char* name;
    char letter;
    DriveKind kind;
    std::wstring label;
    std::wstring networkName;
    std::wstring text;
};

class DriveText : public ::testing::TestWithParam<TextCase> {};

TEST_P(DriveText, AsTheSelectorShowsIt)
{
    const TextCase& c = GetParam();
    EXPECT_EQ(driveText(c.letter, c.kind, c.label, c.networkName), c.text);
}

// For a remote drive the network name wins over the label and has no brackets; with the name empty
// the label steps in, and with both empty "y:" is left. The lambda's result becomes part of the
// test name, so case names must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, DriveText,
    ::testing::Values(TextCase{"FixedWithLabel", 'c', DriveKind::Fixed, L"System", L"", L"c: [system]"},
                      TextCase{"FixedWithoutLabel", 'c', DriveKind::Fixed, L"", L"", L"c:"},
                      TextCase{"CdRom", 'd', DriveKind::CdRom, L"AUDIO_CD", L"", L"d: [audio_cd]"},
                      TextCase{"RamDisk", 'r', DriveKind::RamDisk, L"RAM Disk", L"", L"r: [ram disk]"},
                      TextCase{"RemovableShowsNoLabel", 'a', DriveKind::Removable, L"DISKETTE", L"", L"a:"},
                      TextCase{"NetworkName", 'x', DriveKind::Remote, L"Daten", L"\\\\Server\\Freigabe",
                               L"x: \\\\server\\freigabe"},
                      TextCase{"NetworkLabelWithoutName", 'y', DriveKind::Remote, L"Daten", L"", L"y: [daten]"},
                      TextCase{"NetworkWithNothing", 'y', DriveKind::Remote, L"", L"", L"y:"},
                      TextCase{"UpperLetter", 'E', DriveKind::Fixed, L"Backup", L"", L"e: [backup]"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; });

// Labels in any script, lowered as the system lowers them.
TEST(DriveText, LabelNoCodePageHoldsInLowerCase)
{
    // The sharp s is lower case already and stays; the other letters change one for one.
    EXPECT_EQ(driveText('c', DriveKind::Fixed, L"GR\u00d6\u00dfE \u0141\u00d3D\u0179 \u03a9", L""),
              L"c: [gr\u00f6\u00dfe \u0142\u00f3d\u017a \u03c9]");
}

// The pointer refers into the given vector and holds only while that vector lives unchanged;
// nullptr if no drive has the letter.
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
        // Strictly less rules out duplicates as well as disorder.
        if (i > 0) {
            EXPECT_LT(drives[i - 1].letter, d.letter);
        }
        EXPECT_EQ(d.text, driveText(d.letter, d.kind, d.label, d.networkName));
        // Bit 0 is drive A, so 'c' tests 1 << 2, which is 4.
        const DWORD bit = DWORD{1} << (d.letter - 'a');
        EXPECT_NE(::GetLogicalDrives() & bit, 0u) << d.letter;
    }
}

TEST(LogicalDrives, HoldsTheWindowsDrive)
{
    wchar_t windows[MAX_PATH + 1] = {};
    ASSERT_NE(::GetWindowsDirectoryW(windows, MAX_PATH + 1), 0u);
    // Setting bit 0x20 lowers an ASCII letter: 'C' is 0x43 and becomes 0x63, 'c'.
    const char letter = static_cast<char>(windows[0] | 0x20);
    const std::vector<Drive> drives = logicalDrives();
    const Drive* d = find(drives, letter);
    ASSERT_NE(d, nullptr) << letter;
    EXPECT_EQ(d->kind, DriveKind::Fixed);
    EXPECT_EQ(d->text.substr(0, 2), (std::wstring{wchar_t(letter), L':'}));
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
        const std::wstring bare{wchar_t(letter), L':'};
        // Four characters cover "c: [", the start of a text with a label.
        EXPECT_EQ(d->label.empty() ? d->text : d->text.substr(0, 4), d->label.empty() ? bare : bare + L" [");
    }
    EXPECT_EQ(find(drives, 'z')->text, L"z:");
}

} // namespace
