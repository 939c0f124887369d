// What a file's first bytes tell about its encoding, and every encoding of
// the table found through the text search at every block size, with every
// kernel.

#include "search/match/MatchKernels.h"
#include "search/text/Encodings.h"
#include "search/text/TextSearch.h"
#include "support/EncodingCases.h"
#include "support/KernelChoice.h"
#include "support/SystemText.h"
#include "support/TextFeeds.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

using search::DetectedEncoding;
using search::EncodingKind;
using search::MatchKernel;
using search::TextSearch;
using support::EncodingCase;
using support::KernelChoice;
using support::searchInBlocks;
using support::testName;

namespace {

using namespace std::string_literals;

// ---- What the first bytes tell ----

struct DetectionCase {
    const char* name;
    // Rows whose bytes hold NULs use the s suffix, which keeps the full length; built from a plain
    // literal, the string would end at the first NUL.
    std::string head;
    // Whether the head is the whole file. The same bytes can give another answer: "<?" alone may
    // still grow into a declaration, while "ab" at the end of a file is settled as UTF-8.
    bool atEnd;
    // False where the bytes so far leave the encoding open; the fields below are then not
    // compared.
    bool told;
    // The defaults describe plain UTF-8 without a byte order mark, so a row that stops after told
    // expects just that.
    EncodingKind kind = EncodingKind::Utf8;
    const char* charset = nullptr;
    std::size_t bom = 0;
};

// GoogleTest calls this to print a parameter, so a failure shows the row's name instead of a dump
// of its bytes.
void PrintTo(const DetectionCase& c, std::ostream* os)
{
    *os << c.name;
}

class Detection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(Detection, AsAnXmlProcessorReadsIt)
{
    const DetectionCase& c = GetParam();
    const std::optional<DetectedEncoding> got = search::detectEncoding(c.head, c.atEnd);
    // Fatal on purpose: past this line an empty result is one the row expected, and the return
    // below keeps it from being dereferenced.
    ASSERT_EQ(got.has_value(), c.told);
    if (!got)
        return;
    EXPECT_EQ(got->encoding.kind, c.kind);
    EXPECT_EQ(got->bomLength, c.bom);
    // Charsets are compared by pointer, so an alias such as LATIN1 has to lead to the very entry
    // that ISO-8859-1 names.
    if (c.charset == nullptr)
        EXPECT_EQ(got->encoding.charset, nullptr);
    else
        EXPECT_EQ(got->encoding.charset, search::charsetNamed(c.charset));
}

// The spaces put the encoding name more than 2000 bytes into the file. The row using it expects
// UTF-8 although latin1 is declared and more input may follow, so the detector has to give up
// before reaching the name.
const std::string kLongDeclaration = "<?xml version=\"1.0\"" + std::string(2000, ' ') + "encoding=\"latin1\"?>";

// Several rows differ only in what follows the same start. FF FE followed by "<" and a NUL is
// UTF-16LE with a mark of 2 bytes, followed by two NULs it is UTF-32LE with a mark of 4, and alone
// it is open until the file ends. A mark wins over a declaration, and a declaration that is
// malformed, unknown or names UTF-16 in single bytes falls back to UTF-8. Row names become test
// names unchanged, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, Detection,
    ::testing::Values(
        DetectionCase{"Empty", "", true, true}, DetectionCase{"EmptySoFar", "", false, false},
        DetectionCase{"TwoBytesSoFar", "<?", false, false}, DetectionCase{"ShortFile", "ab", true, true},
        DetectionCase{"PlainText", "abcd", false, true},
        DetectionCase{"Utf8Bom", "\xef\xbb\xbf<a>", false, true, EncodingKind::Utf8, nullptr, 3},
        DetectionCase{"Utf16LeBom", "\xff\xfe<\0"s, false, true, EncodingKind::Utf16LE, nullptr, 2},
        DetectionCase{"Utf16LeBomOnly", "\xff\xfe", true, true, EncodingKind::Utf16LE, nullptr, 2},
        DetectionCase{"Utf16LeBomSoFar", "\xff\xfe", false, false},
        DetectionCase{"Utf16BeBom", "\xfe\xff\0<"s, false, true, EncodingKind::Utf16BE, nullptr, 2},
        DetectionCase{"Utf32LeBom", "\xff\xfe\0\0"s, false, true, EncodingKind::Utf32LE, nullptr, 4},
        DetectionCase{"Utf32BeBom", "\0\0\xfe\xff"s, false, true, EncodingKind::Utf32BE, nullptr, 4},
        DetectionCase{"Utf16LeByPattern", "<\0?\0x\0m\0"s, false, true, EncodingKind::Utf16LE},
        DetectionCase{"Utf16BeByPattern", "\0<\0?\0x\0m"s, false, true, EncodingKind::Utf16BE},
        DetectionCase{"Utf32LeByPattern", "<\0\0\0?\0\0\0"s, false, true, EncodingKind::Utf32LE},
        DetectionCase{"Utf32BeByPattern", "\0\0\0<\0\0\0?"s, false, true, EncodingKind::Utf32BE},
        DetectionCase{"BomOverDeclaration", "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"latin1\"?>", false, true,
                      EncodingKind::Utf8, nullptr, 3},
        DetectionCase{"DeclarationWithoutEncoding", "<?xml version=\"1.0\"?>", false, true},
        DetectionCase{"DeclarationUnfinished", "<?xml version=\"1.0\" encoding=\"lat", false, false},
        DetectionCase{"DeclarationUnfinishedAtEnd", "<?xml version=\"1.0\" encoding=\"latin1\"", true, true},
        DetectionCase{"DeclarationPrefixSoFar", "<?xm", false, false},
        DetectionCase{"NoSpaceAfterXml", "<?xmlfoo encoding=\"latin1\"?>", false, true},
        DetectionCase{"Latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", false, true,
                      EncodingKind::SingleByte, "ISO-8859-1"},
        DetectionCase{"AliasAnyCase", "<?xml version='1.0' encoding='LATIN1'?>", false, true, EncodingKind::SingleByte,
                      "ISO-8859-1"},
        DetectionCase{"SpacesAroundEquals", "<?xml version=\"1.0\"\n\tencoding = \"cp1252\" ?>", false, true,
                      EncodingKind::SingleByte, "windows-1252"},
        DetectionCase{"EncodingNotFirst", "<?xml version=\"1.0\" standalone=\"yes\" encoding=\"Shift_JIS\"?>", false,
                      true, EncodingKind::MultiByte, "Shift_JIS"},
        DetectionCase{"Unknown", "<?xml version=\"1.0\" encoding=\"x-klingon\"?>", false, true},
        DetectionCase{"Utf16NamedInBytes", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>", false, true},
        DetectionCase{"MixedQuotes", "<?xml version=\"1.0\" encoding=\"latin1'?>", false, true},
        DetectionCase{"LeadingSpace", " <?xml version=\"1.0\" encoding=\"latin1\"?>", false, true},
        DetectionCase{"DeclarationPastTheLimit", kLongDeclaration, false, true}),
    [](const ::testing::TestParamInfo<DetectionCase>& info) { return std::string(info.param.name); });

// A Windows code page names its charset; UTF-8's names none.
TEST(Encodings, CharsetOfACodePage)
{
    EXPECT_EQ(search::charsetWithCodePage(1252), search::charsetNamed("windows-1252"));
    EXPECT_EQ(search::charsetWithCodePage(932), search::charsetNamed("Shift_JIS"));
    // No charset entry goes with UTF-8, the same null that the detection rows expect for it.
    EXPECT_EQ(search::charsetWithCodePage(65001), nullptr);
    EXPECT_EQ(search::charsetWithCodePage(0), nullptr);
}

// ---- The table of encodings ----

class EncodingTable : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(EncodingTable, ListedAtEveryBlockSizeWithEveryKernel)
{
    const EncodingCase& c = GetParam();
    // The optional is empty where no result can be foretold; a value of false is a real
    // expectation, that the text is not found.
    const std::optional<bool> listed = support::listedHere(c);
    if (!listed)
        GTEST_SKIP() << "depends on the ANSI code page";
    // One searcher serves all kernels and block sizes, so each run must also be unaffected by the
    // one before.
    TextSearch search(support::systemSearchText(c.text));
    for (const MatchKernel kernel : search::kMatchKernels) {
        const KernelChoice choice(kernel);
        // Passed over rather than skipped with GTEST_SKIP, which would leave the test and the
        // remaining kernels unrun.
        if (!choice.ok())
            continue;
        // Blocks that split the byte order mark, every character, the
        // declaration, and none.
        for (const std::size_t block : {1, 2, 3, 5, 7, 13, 64, 0})
            EXPECT_EQ(searchInBlocks(search, c.content, block), *listed)
                << search::kernelName(kernel) << ", blocks of " << block;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EncodingTable, ::testing::ValuesIn(support::encodingCases()),
                         [](const ::testing::TestParamInfo<EncodingCase>& info) { return testName(info.param.name); });

} // namespace
