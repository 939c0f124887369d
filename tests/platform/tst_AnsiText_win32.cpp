/*
 * Checks how UTF-16 text becomes the bytes of a Windows code page, against byte strings written
 * out by hand. An expectation without a value stands for text that must be refused whole, not
 * converted in part. Beside the table of cases, two plain tests tie ansiBytes to codePageBytes and
 * convert a long text.
 */
#include "platform/AnsiText_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

using platform::win32::ansiBytes;
using platform::win32::codePageBytes;

namespace {

using namespace std::string_literals;

struct CodePageCase {
    const char* name;
    std::u16string text;
    unsigned codePage;
    std::optional<std::string> bytes; // none: the code page cannot hold the text
};

class CodePageBytes : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(CodePageBytes, AsFilesHoldTheText)
{
    const CodePageCase& c = GetParam();
    // Comparing with an optional keeps an empty result and a refusal apart: the Empty case wants a
    // string of length 0, which does not equal nullopt.
    EXPECT_EQ(codePageBytes(c.text, c.codePage), c.bytes);
}

// Literals are cut after a hex escape when a hex digit follows: \xdf and e in one literal would
// read as \xdfe. The s suffix keeps all three characters of a, zero, b; without it the text would
// end at the zero.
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
                                           // Neither a "?" nor a best fit ("L" for "Ł") in the place of
                                           // what the code page lacks.
                                           CodePageCase{"EuroMissingInDos", u"€", 437, std::nullopt},
                                           CodePageCase{"CjkMissingInWestern", u"a漢b", 1252, std::nullopt},
                                           CodePageCase{"NoBestFit", u"Łódź", 1252, std::nullopt},
                                           CodePageCase{"PolishInCentralEuropean", u"Łódź", 1250,
                                                        "\xa3\xf3"
                                                        "d\x9f"},
                                           CodePageCase{"LoneSurrogateInUtf8", u"a\xd800", CP_UTF8, std::nullopt},
                                           CodePageCase{"Utf8", u"Größe", CP_UTF8,
                                                        "Gr\xc3\xb6\xc3\x9f"
                                                        "e"},
                                           CodePageCase{"EmbeddedZero", u"a\0b"s, 1252, "a\0b"s},
                                           CodePageCase{"LineBreaksKept", u"a\r\nb", 1252, "a\r\nb"}),
                         [](const ::testing::TestParamInfo<CodePageCase>& info) { return info.param.name; });

TEST(AnsiBytes, UsesTheAnsiCodePage)
{
    const std::u16string text = u"Größe 10 € <tag attr=\"ä\"/>";
    // The code page is asked for at run time, so the test does not depend on how the machine is
    // set up.
    EXPECT_EQ(ansiBytes(text), codePageBytes(text, ::GetACP()));
    EXPECT_EQ(ansiBytes(u""), std::string());
}

TEST(AnsiBytes, LongTextWhole)
{
    std::u16string text;
    std::string expected;
    // 20000 rounds of two characters give 40000 UTF-16 units and, at one byte each in 1252, 40000
    // bytes; a result cut short would differ.
    for (int i = 0; i < 20000; ++i) {
        text += u"äb";
        expected += "\xe4"
                    "b";
    }
    EXPECT_EQ(codePageBytes(text, 1252), expected);
}

} // namespace
