/*
 * Checks how UTF-16 text becomes the bytes of a code page. A table gives texts with their exact
 * bytes for fixed code pages, so those cases do not depend on the system's setting. ansiBytes() is
 * compared with codePageBytes() for the code page the system reports, as its bytes differ between
 * systems.
 */
#include "platform/core/AnsiText_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

using platform::win32::ansiBytes;
using platform::win32::codePageBytes;

namespace {

using namespace std::string_literals;

struct CodePageCase {
    const char* name;
    std::u16string text;
    unsigned codePage;
    std::string bytes;
};

class CodePageBytes : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(CodePageBytes, AsFilesHoldTheText)
{
    const CodePageCase& c = GetParam();
    EXPECT_EQ(codePageBytes(c.text, c.codePage), c.bytes);
}

// A literal is split where a hex escape is followed by a letter that is itself a hex digit: "\xdf"
// and "e" in one piece would be read as a single escape. The s suffix keeps what follows the
// embedded zero. Characters the code page lacks are expected as "?".
INSTANTIATE_TEST_SUITE_P(Table, CodePageBytes,
                         ::testing::Values(CodePageCase{"Empty", u"", 1252, ""},
                                           CodePageCase{"Ascii", u"<name>", 1252, "<name>"},
                                           CodePageCase{"UmlautsWestern", u"Größe Ärger", 1252,
                                                        "Gr\xf6\xdf"
                                                        "e \xc4rger"},
                                           CodePageCase{"UmlautsDos", u"Größe", 850,
                                                        "Gr\x94\xe1"
                                                        "e"},
                                           CodePageCase{"EuroWestern", u"10 €", 1252, "10 \x80"},
                                           CodePageCase{"EuroMissingInDos", u"€", 437, "?"},
                                           CodePageCase{"CjkMissingInWestern", u"a漢b", 1252, "a?b"},
                                           CodePageCase{"Utf8", u"Größe", CP_UTF8,
                                                        "Gr\xc3\xb6\xc3\x9f"
                                                        "e"},
                                           CodePageCase{"EmbeddedZero", u"a\0b"s, 1252, "a\0b"s},
                                           CodePageCase{"LineBreaksKept", u"a\r\nb", 1252, "a\r\nb"}),
                         [](const ::testing::TestParamInfo<CodePageCase>& info) { return info.param.name; });

TEST(AnsiBytes, UsesTheAnsiCodePage)
{
    const std::u16string text = u"Größe 10 € <tag attr=\"ä\"/>";
    EXPECT_EQ(ansiBytes(text), codePageBytes(text, ::GetACP()));
    EXPECT_EQ(ansiBytes(u""), "");
}

TEST(AnsiBytes, LongTextWhole)
{
    // 20000 rounds make 40000 UTF-16 units and, at one byte per character in 1252, 40000 bytes, so
    // a result cut short or damaged at a seam shows.
    std::u16string text;
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        text += u"äb";
        expected += "\xe4"
                    "b";
    }
    EXPECT_EQ(codePageBytes(text, 1252), expected);
}

} // namespace
