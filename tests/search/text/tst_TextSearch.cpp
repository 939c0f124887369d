// The search text found in one file after another, whatever each left
// behind, and a text that can never match.

#include "search/text/Encodings.h"
#include "search/text/TextSearch.h"
#include "support/EncodingCases.h"
#include "support/SystemText.h"
#include "support/TextFeeds.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

using search::EncodingKind;
using search::TextSearch;
using support::EncodingCase;
using support::searchInBlocks;

namespace {

using namespace std::string_literals;

// One searcher goes from file to file: what a file left behind must not
// reach the next, whatever its encoding.
TEST(TextSearch, FilesInTurnAsInOneRun)
{
    for (const EncodingCase& first : support::encodingCases()) {
        TextSearch search(support::systemSearchText("Müller"));
        for (const EncodingCase& c : support::encodingCases()) {
            if (c.text != "Müller")
                continue;
            const std::optional<bool> listed = support::listedHere(c);
            if (!listed)
                continue;
            // The first file is left in the middle, as a cancel leaves it.
            search.reset();
            search.feed(first.content.data(), first.content.size() / 2 + 1);
            EXPECT_EQ(searchInBlocks(search, c.content, 3), *listed) << c.name << " after " << first.name;
        }
    }
}

TEST(TextSearch, EncodingOnceTold)
{
    TextSearch search(support::systemSearchText("x"));
    const std::string latin1 = support::encoded::declared("latin1", "");
    search.reset();
    EXPECT_FALSE(search.encoding());
    search.feed(latin1.data(), 10);
    EXPECT_FALSE(search.encoding());
    search.feed(latin1.data() + 10, latin1.size() - 10);
    ASSERT_TRUE(search.encoding());
    EXPECT_EQ(search.encoding()->charset, search::charsetNamed("ISO-8859-1"));
    // A file that says no more than its first bytes is read as UTF-8.
    search.reset();
    search.feed("<?", 2);
    search.finish();
    ASSERT_TRUE(search.encoding());
    EXPECT_EQ(search.encoding()->kind, EncodingKind::Utf8);
}

struct PieceCase {
    const char* name;
    std::string text;
    std::string content;
    std::string piece;
    search::SearchText searchText() const { return support::systemSearchText(text); }
};

void PrintTo(const PieceCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string times(std::string_view s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

const std::vector<PieceCase>& pieceCases()
{
    using namespace support::encoded;
    static const std::vector<PieceCase> cases = {
        {"Utf8Line", "Nadel", "<a>\n  <b>Grüße, Nadel!</b>\n</a>\n", "<b>Grüße, Nadel!</b>"},
        {"Utf8LongLineCutAtCharacters", "Nadel", times("ä", 100) + " Nadel " + times("ö", 100),
         "…" + times("ä", 39) + " Nadel " + times("ö", 39) + "…"},
        {"Utf8FourByteCharacters", "Nadel", times("😀", 60) + "Nadel" + times("😀", 60),
         "…" + times("😀", 40) + "Nadel" + times("😀", 40) + "…"},
        {"LastLineWithoutBreak", "Nadel", "<a>\n<b>Nadel</b>", "<b>Nadel</b>"},
        {"ControlCharactersAsSpaces", "Nadel",
         "a\tb\x01"
         "c Nadel\x7f\x1b\xc2\x85"
         "d\n",
         "a b c Nadel   d"},
        {"CrsDropped", "Nadel", "<a>\r\n<b>Na\rdel</b>\r\n", "<b>Nadel</b>"},
        {"InvalidUtf8AsReplacement", "Nadel", "\xff\xc3 Nadel \xe2\x82\n",
         "\xEF\xBF\xBD\xEF\xBF\xBD Nadel \xEF\xBF\xBD"},
        {"TextLongerThanThePiece", std::string(130, 'N'), "x" + std::string(130, 'N') + "y\n",
         "…" + std::string(120, 'N') + "…"},
        {"LongTextNarrowsTheSides", std::string(100, 'N'), times("a", 50) + std::string(100, 'N') + times("b", 50),
         "…" + times("a", 10) + std::string(100, 'N') + times("b", 10) + "…"},
        {"Utf16", "Müller", utf16(u"<a>\r\n <name>Müller</name>\r\n</a>", false, true), "<name>Müller</name>"},
        {"Utf16LongLine", "Müller",
         utf16(std::u16string(300, u'ß') + u"Müller" + std::u16string(300, u'ß'), true, true),
         "…" + times("ß", 40) + "Müller" + times("ß", 40) + "…"},
        {"Utf32", "Nadel", utf32(U"<a>😀 Nadel</a>\n", false, true), "<a>😀 Nadel</a>"},
        {"Latin1ByItsCharacters", "Müller", declared("ISO-8859-1", "<name>M\xfcller, K\xf6ln</name>\n"),
         "<name>Müller, Köln</name>"},
        {"Latin1ByAsciiText", "ller", declared("ISO-8859-1", "<name>M\xfcller, K\xf6ln</name>\n"),
         "<name>Müller, Köln</name>"},
        {"Windows1252Euro", "Preis", declared("windows-1252", "<p>Preis: 10 \x80</p>\n"), "<p>Preis: 10 €</p>"},
        {"ShiftJis", "Nadel", declared("Shift_JIS", "<t>\x93\xfa\x96{\x8c\xea Nadel</t>\n"), "<t>日本語 Nadel</t>"},
        {"ShiftJisCutStartsAtACharacter", "Nadel",
         declared("Shift_JIS", times("\x93\xfa", 100) + "<t>" + times("\x96{", 10) + "Nadel\n"),
         "…<t>" + times("本", 10) + "Nadel"},
        {"ShiftJisWithoutBoundaryKeepsNothingBefore", "Nadel",
         declared("Shift_JIS", times("\x93\xfa", 100) + "Nadel\n"), "…Nadel"},
        // A declaration left open holds the bytes back until the limit at
        // which they tell; the hit lies just before it, what follows after.
        {"HitWhereTheHeldBackStartEnds", "Nadel",
         "<?xml " + std::string(990, 'x') + "Nadel" + times("0123456789", 20) + "\n",
         "…" + std::string(40, 'x') + "Nadel" + times("0123456789", 4) + "…"},
    };
    return cases;
}

class Pieces : public ::testing::TestWithParam<std::tuple<PieceCase, std::size_t>> {};

// Whatever the blocks: what precedes a hit is carried over, what follows it
// in later blocks is added as they are fed.
TEST_P(Pieces, ShownAsTheUserSeesIt)
{
    const auto& [c, block] = GetParam();
    TextSearch search(c.searchText());
    ASSERT_TRUE(searchInBlocks(search, c.content, block));
    EXPECT_EQ(search.piece(), c.piece);
}

INSTANTIATE_TEST_SUITE_P(Table, Pieces,
                         ::testing::Combine(::testing::ValuesIn(pieceCases()),
                                            ::testing::Values<std::size_t>(0, 1, 7, 100)),
                         [](const ::testing::TestParamInfo<Pieces::ParamType>& info) {
                             const std::size_t block = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) + "_"
                                 + (block == 0 ? std::string("Whole") : "Block" + std::to_string(block));
                         });

// The reader stops at a hit: what follows it is taken from the bytes at
// hand, in decoded text as far as the block reaches, and is not asked for.
TEST(TextSearch, PieceFromTheBytesAtHand)
{
    TextSearch search(support::systemSearchText("Nadel"));
    const std::string first = "<a>Nadel und";
    ASSERT_TRUE(search.feed(first.data(), first.size()));
    EXPECT_EQ(search.piece(), "<a>Nadel und");
    const std::string wide = support::encoded::utf16(u"<a>Nadel und mehr, bis hierhin</a>", false, true);
    search.reset();
    ASSERT_TRUE(search.feed(wide.data(), wide.size()));
    EXPECT_EQ(search.piece(), "<a>Nadel und mehr, bis hierhin</a>");
}

// The system's bytes found in a file read as UTF-8 but written in the
// system's charset: the piece is shown in that charset (Windows).
TEST(TextSearch, PieceInTheSystemCharset)
{
    const search::Charset* cp1252 = search::charsetNamed("windows-1252");
    TextSearch umlaut(search::SearchText{"Nädel",
                                         "N\xe4"
                                         "del",
                                         cp1252});
    ASSERT_TRUE(searchInBlocks(umlaut,
                               "<a>Gr\xfc\xdf"
                               "e, N\xe4"
                               "del im Heu</a>\n",
                               0));
    EXPECT_EQ(umlaut.piece(), "<a>Grüße, Nädel im Heu</a>");
    // A line that is UTF-8 stays so.
    TextSearch ascii(search::SearchText{"Heu", "Heu", cp1252});
    ASSERT_TRUE(searchInBlocks(ascii, "<a>Grüße im Heu</a>\n", 0));
    EXPECT_EQ(ascii.piece(), "<a>Grüße im Heu</a>");
}

TEST(TextSearch, TextThatCannotMatch)
{
    for (const std::string& text : {""s, "a\nb"s, "a\rb"s, "a\x1a"s}) {
        TextSearch search(support::systemSearchText(text));
        EXPECT_FALSE(search.canMatch()) << text;
        EXPECT_FALSE(searchInBlocks(search, "a\nb\ra\x1a", 0)) << text;
    }
}

} // namespace
