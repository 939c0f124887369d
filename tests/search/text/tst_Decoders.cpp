// UTF-16 and UTF-32 decoded as the bytes stream past, against a reference
// decoding, with every kernel the ASCII fast path runs on; and what a decoder
// writes, within the room it asks for.

#include "search/match/MatchKernels.h"
#include "search/text/Decoders.h"
#include "search/text/Encodings.h"
#include "search/text/TextSearch.h"
#include "support/KernelChoice.h"
#include "support/ReferenceLines.h"
#include "support/TextFeeds.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

using search::EncodingKind;
using search::MatchKernel;
using search::TextSearch;
using support::KernelChoice;
using support::searchInBlocks;

namespace {

using namespace std::string_literals;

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
        {"euc-kr hangul", multi("EUC-KR"), "\xb0\xa1", "\xea\xb0\x80"},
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
