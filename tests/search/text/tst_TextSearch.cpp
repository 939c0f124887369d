// The search text found as characters in a file's own encoding, and as the
// system's bytes where the encoding writes ASCII as ASCII.

#include "search/match/MatchKernels.h"
#include "search/text/Decoders.h"
#include "search/text/Encodings.h"
#include "search/text/TextSearch.h"
#include "support/EncodingCases.h"
#include "support/KernelChoice.h"
#include "support/ReferenceLines.h"
#include "support/SystemText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using search::DetectedEncoding;
using search::EncodingKind;
using search::MatchKernel;
using search::TextSearch;
using support::EncodingCase;
using support::KernelChoice;

namespace {

using namespace std::string_literals;

std::string testName(const char* name)
{
    std::string out(name);
    for (char& c : out) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return out;
}

// Feeds the file in blocks of the given size (0: whole), each from a heap
// buffer of exactly its size, then ends it.
bool searchInBlocks(TextSearch& search, const std::string& file, std::size_t block)
{
    search.reset();
    const std::size_t step = block == 0 ? std::max<std::size_t>(file.size(), 1) : block;
    bool hit = false;
    for (std::size_t at = 0; at < file.size(); at += step) {
        const std::size_t n = std::min(step, file.size() - at);
        const auto buffer = std::make_unique<char[]>(n);
        std::copy_n(file.data() + at, n, buffer.get());
        const bool now = search.feed(buffer.get(), n);
        EXPECT_TRUE(now || !hit) << "a hit was forgotten at offset " << at;
        hit = now;
    }
    const bool found = search.finish();
    EXPECT_TRUE(found || !hit) << "a hit was forgotten at the end";
    return found;
}

// ---- What the first bytes tell ----

struct DetectionCase {
    const char* name;
    std::string head;
    bool atEnd;
    bool told;
    EncodingKind kind = EncodingKind::Utf8;
    const char* charset = nullptr;
    std::size_t bom = 0;
};

void PrintTo(const DetectionCase& c, std::ostream* os)
{
    *os << c.name;
}

class Detection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(Detection, AsAnXmlProcessorReadsIt)
{
    const DetectionCase& c = GetParam();
    const std::optional<DetectedEncoding> got = search::detectEncoding(c.head, c.atEnd);
    ASSERT_EQ(got.has_value(), c.told);
    if (!got)
        return;
    EXPECT_EQ(got->encoding.kind, c.kind);
    EXPECT_EQ(got->bomLength, c.bom);
    if (c.charset == nullptr)
        EXPECT_EQ(got->encoding.charset, nullptr);
    else
        EXPECT_EQ(got->encoding.charset, search::charsetNamed(c.charset));
}

const std::string kLongDeclaration = "<?xml version=\"1.0\"" + std::string(2000, ' ') + "encoding=\"latin1\"?>";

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

// ---- The table of encodings ----

class EncodingTable : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(EncodingTable, ListedAtEveryBlockSizeWithEveryKernel)
{
    const EncodingCase& c = GetParam();
    const std::optional<bool> listed = support::listedHere(c);
    if (!listed)
        GTEST_SKIP() << "depends on the ANSI code page";
    TextSearch search(support::systemSearchText(c.text));
    for (const MatchKernel kernel : search::kMatchKernels) {
        const KernelChoice choice(kernel);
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

TEST(TextSearch, TextThatCannotMatch)
{
    for (const std::string& text : {""s, "a\nb"s, "a\rb"s, "a\x1a"s}) {
        TextSearch search(support::systemSearchText(text));
        EXPECT_FALSE(search.canMatch()) << text;
        EXPECT_FALSE(searchInBlocks(search, "a\nb\ra\x1a", 0)) << text;
    }
}

// ---- Decoded text against the reference, every kernel ----

std::string unitBytes(const std::u32string& units, std::size_t width, bool bigEndian)
{
    std::string out;
    for (const char32_t u : units) {
        for (std::size_t i = 0; i < width; ++i)
            out += static_cast<char>(u >> (8 * (bigEndian ? width - 1 - i : i)));
    }
    return out;
}

class DecodedDifferential : public ::testing::TestWithParam<MatchKernel> {};

TEST_P(DecodedDifferential, AgreesWithReference)
{
    const KernelChoice choice(GetParam());
    if (!choice.ok())
        GTEST_SKIP() << search::kernelName(GetParam()) << " is not offered by this processor";
    // Characters the line rules and the decoders care about, with long ASCII
    // runs for the fast path; surrogates alone and in pairs.
    const std::u32string alphabet = U"ab\n\r\x1a\u00fc\u65e5\U0001F600";
    std::mt19937 rng(20261217);
    for (int round = 0; round < 3000; ++round) {
        const bool utf16 = round % 3 != 0;
        const bool bigEndian = round % 2 == 0;
        std::u32string units;
        const int length = static_cast<int>(rng() % 300);
        while (static_cast<int>(units.size()) < length) {
            const unsigned pick = rng() % 100;
            if (pick < 5) {
                units.append(32 + rng() % 40, U'a' + static_cast<char32_t>(rng() % 2));
            } else if (pick < 8) {
                units += static_cast<char32_t>(0xD800 + rng() % 0x800); // a lone surrogate
            } else {
                char32_t c = alphabet[rng() % alphabet.size()];
                if (utf16 && c > 0xFFFF) {
                    units += static_cast<char32_t>(0xD800 + ((c - 0x10000) >> 10));
                    c = 0xDC00 + ((c - 0x10000) & 0x3FF);
                }
                units += c;
            }
        }
        const std::size_t width = utf16 ? 2 : 4;
        const std::string decoded = support::referenceUtf8(unitBytes(units, width, bigEndian), width, bigEndian);
        // A needle taken from the decoded text most of the time, so that
        // hits are frequent, made of the alphabet otherwise.
        std::string needle;
        if (!decoded.empty() && rng() % 4 != 0) {
            const std::size_t at = rng() % decoded.size();
            needle = decoded.substr(at, 1 + rng() % 6);
        } else {
            needle = rng() % 2 ? "a\xc3\xbc"
                               : "\xf0\x9f\x98\x80"
                                 "b";
        }
        const std::string file = unitBytes(U"\uFEFF" + units, width, bigEndian);
        // Needles that are no valid UTF-8 on their own are not texts a
        // user types; their bytes are still searched as given.
        TextSearch search(search::SearchText{needle, needle});
        const bool want = support::holdsNeedle(decoded, needle);
        const std::size_t block = 1 + rng() % 70;
        ASSERT_EQ(searchInBlocks(search, file, block), want)
            << "round " << round << ", blocks of " << block << (utf16 ? ", UTF-16" : ", UTF-32")
            << (bigEndian ? " BE" : " LE");
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, DecodedDifferential, ::testing::ValuesIn(search::kMatchKernels),
                         [](const ::testing::TestParamInfo<MatchKernel>& info) {
                             return std::string(search::kernelName(info.param));
                         });

// ---- Room for what a decoder writes ----

struct WorstCase {
    const char* name;
    search::Encoding encoding;
    std::string unit;    // one character, or invalid bytes
    std::string decoded; // its UTF-8
};

// The most a decoder writes per byte of input: a character of one byte
// that takes three in UTF-8 (Shift_JIS's half-width katakana), and the rest.
// What it writes must stay within Decoder::roomFor of what it was given,
// whatever the piece.
TEST(Decoder, WritesWithinItsRoom)
{
    const auto multi = [](const char* name) {
        return search::Encoding{EncodingKind::MultiByte, search::charsetNamed(name)};
    };
    const std::vector<WorstCase> cases = {
        {"shift_jis half-width katakana", multi("Shift_JIS"), "\xb1", "\xef\xbd\xb1"},
        {"shift_jis kanji", multi("Shift_JIS"), "\x93\xfa", "\xe6\x97\xa5"},
        {"gb18030 four bytes", multi("GB18030"), "\x81\x30\x81\x30", "\xc2\x80"},
        {"utf-16le", {EncodingKind::Utf16LE}, "\xe5\x65", "\xe6\x97\xa5"},
        {"utf-32be", {EncodingKind::Utf32BE}, "\0\x01\xf6\0"s, "\xf0\x9f\x98\x80"},
    };
    constexpr char kGuard = '\x5a';
    for (const WorstCase& c : cases) {
        const std::unique_ptr<search::Decoder> decoder = search::makeDecoder(c.encoding);
        if (!decoder) {
            ADD_FAILURE() << c.name << ": the system has no converter for it";
            continue;
        }
        for (const std::size_t units : {1U, 7U, 5000U}) {
            std::string in;
            for (std::size_t i = 0; i < units; ++i)
                in += c.unit;
            const std::size_t room = search::Decoder::roomFor(in.size());
            std::string out(room + 64, kGuard);
            const std::size_t written = decoder->decode(in.data(), in.size(), out.data());
            ASSERT_LE(written, room) << c.name << ", " << units;
            ASSERT_EQ(out.find_first_not_of(kGuard, room), std::string::npos) << c.name << ": written past its room";
            std::string want;
            for (std::size_t i = 0; i < units; ++i)
                want += c.decoded;
            EXPECT_EQ(out.substr(0, written), want) << c.name << ", " << units;
            EXPECT_EQ(decoder->finish(out.data()), 0U) << c.name;
        }
    }
}

} // namespace
