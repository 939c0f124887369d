#include "search/match/LineSearcher.h"
#include "search/match/MatchKernels.h"
#include "support/KernelChoice.h"
#include "support/ReferenceLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using search::findBytes;
using search::kernelName;
using search::LineSearcher;
using search::MatchKernel;
using support::KernelChoice;

namespace {

using namespace std::string_literals;

constexpr char kCtrlZ = 26;

// Feeds one block from a buffer of exactly its size, so that reading past
// its end shows (under a sanitizer) instead of seeing the next block's bytes.
bool feedExact(LineSearcher& searcher, const char* data, std::size_t n)
{
    const auto block = std::make_unique<char[]>(n);
    std::copy(data, data + n, block.get());
    return searcher.feed(block.get(), n);
}

// Feeds the stream in blocks of blockSize bytes (0: all at once) and returns
// the verdict; every feed after a hit must keep reporting it.
bool searchInBlocks(const std::string& stream, const std::string& needle, std::size_t blockSize)
{
    LineSearcher searcher(needle);
    const std::size_t step = blockSize == 0 ? std::max<std::size_t>(stream.size(), 1) : blockSize;
    bool hit = false;
    std::size_t at = 0;
    do {
        const std::size_t n = std::min(step, stream.size() - at);
        const bool now = feedExact(searcher, stream.data() + at, n);
        EXPECT_TRUE(now || !hit) << "a hit was forgotten at offset " << at;
        EXPECT_EQ(now, searcher.found());
        hit = now;
        at += n;
    } while (at < stream.size());
    return hit;
}

std::string printable(const std::string& bytes)
{
    std::string out;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f && c != '\\') {
            out.push_back(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", u);
            out += buf;
        }
    }
    return out;
}

struct RuleCase {
    const char* name;
    std::string stream;
    std::string needle;
    bool holds;
};

void PrintTo(const RuleCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string repeated(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

const std::vector<RuleCase>& ruleCases()
{
    const std::string longLine(5000, 'x');
    static const std::vector<RuleCase> cases = {
        {"LoneCrJoinsItsNeighbours", "ab\rc", "abc", true},
        {"LoneCrIsNoBreak", "xab\rcdx", "bc", true},
        {"CrLfBreaks", "ab\r\ncd", "bc", false},
        {"CrLfLineBeforeBreak", "ab\r\ncd", "ab", true},
        {"CrLfLineAfterBreak", "ab\r\ncd", "cd", true},
        {"LfBreaks", "ab\ncd", "bc", false},
        {"LfLineAfterBreak", "ab\ncd", "cd", true},
        {"CrCrLfBreaks", "ab\r\r\ncd", "bc", false},
        {"CrCrLfKeepsLine", "ab\r\r\ncd", "ab", true},
        {"LfCrIsOneBreak", "ab\n\rcd", "bc", false},
        {"LfCrNextLineStartsClean", "ab\n\rcd", "cd", true},
        {"CtrlZMidLineHidesRest",
         "abc\x1a"
         "def",
         "def", false},
        {"CtrlZMidLineKeepsStart",
         "abc\x1a"
         "def",
         "abc", true},
        {"CtrlZMidLineSplitsNeedle",
         "abc\x1a"
         "def",
         "cd", false},
        {"CtrlZAtLineStart",
         "\x1a"
         "abc",
         "abc", false},
        {"CtrlZThenNeedleOnNextLine",
         "x\x1a"
         "abc\nabc",
         "abc", true},
        {"CtrlZThenNeedleOnNextCrLfLine",
         "x\x1a"
         "abc\r\nzz abc",
         "abc", true},
        {"CtrlZLineEndsWithCrLf",
         "x\x1a"
         "abc\r\nzz",
         "abc", false},
        {"CrBeforeCtrlZ",
         "ab\r\x1a"
         "cd",
         "abcd", false},
        {"NeedleBeforeCtrlZ", "abc\x1a", "abc", true},
        {"CutLineThenNeedleAcrossCr",
         "\x1a"
         "needle\n ne\redle",
         "needle", true},
        {"ManyHiddenHitsThenRealOne",
         repeated("x\x1a"
                  "needle needle\n",
                  50)
             + "needle",
         "needle", true},
        {"ManyHiddenHitsOnly",
         repeated("x\x1a"
                  "needle needle\n",
                  50),
         "needle", false},
        {"NoFinalBreak", "line one\nline two needle", "needle", true},
        {"NoFinalBreakCut", "line one\nline two\x1a needle", "needle", false},
        {"EmptyLinesBeforeMatch", "\n\n\r\n\n\n\r\r\nfoo", "foo", true},
        {"NeedleAtVeryStart", "needle\nrest", "needle", true},
        {"NeedleBeforeCrLf", "<a>\r\n<b>\r\nfoo needle\r\nbar", "needle", true},
        {"LongLineNeedleAtEnd", longLine + "needle", "needle", true},
        {"LongLineNeedleAtEndWithCrLf", longLine + "\r\n" + longLine + "needle\r\n", "needle", true},
        {"LongLineCutEarly", "\x1a" + longLine + "needle", "needle", false},
        {"LongLineCutEarlyThenNextLine", "\x1a" + longLine + "needle\n" + longLine + "needle", "needle", true},
        {"LongLinesNeedleSplitByBreak", std::string(4000, 'a') + "nee\n" + "dle" + std::string(3000, 'b'), "needle",
         false},
        {"LongLinesNeedleSplitByCrLf", std::string(4000, 'a') + "nee\r\n" + "dle" + std::string(3000, 'b'), "needle",
         false},
        {"LongLinesNeedleInMiddle",
         std::string(3000, 'a') + "\n" + std::string(4093, 'c') + "needle" + std::string(3000, 'c') + "\n", "needle",
         true},
        {"LongLineCutAfterBlockBound", std::string(4500, 'a') + "\x1a" + std::string(4500, 'a') + "needle", "needle",
         false},
        {"NeedleAcrossLoneCr", "xx nee\rdle xx", "needle", true},
        {"NeedleAcrossTwoLoneCrs", "nee\r\rdl\re", "needle", true},
        {"NeedleAcrossCrOnLongLine", std::string(4094, 'x') + "ne\red\rle", "needle", true},
        {"NeedleAcrossEveryByteCr", "\rn\re\re\rd\rl\re\r", "needle", true},
        {"NeedleAcrossCrThenCutHitLater",
         "nee\rdle\x1a"
         "needle\n"
             + std::string(300, 'x'),
         "needle", true},
        {"CrLfTextThenNeedleAcrossLoneCr",
         repeated("<a>x</a>\r\n", 40)
             + "nee\rdle\x1a"
               "needle\r\n"
             + repeated("<a>x</a>\r\n", 40),
         "needle", true},
        {"NeedleAcrossBlockBounds", "0123456789needle0123456789", "needle", true},
        {"NearMissThenHit", "neneedl neeedle needl needle", "needle", true},
        {"NearMissesOnly", "neneedl neeedle needl eedle", "needle", false},
        {"OverlappingPrefix", "aaaab", "aaab", true},
        {"ZeroBytesInLine", "ab\0cd"s, "cd", true},
        {"ZeroBytesInNeedle", "a\0b\0c"s, "\0b\0"s, true},
        {"OnlyZeroBytes", "\0\0\0"s, "\0"s, true},
        {"ZeroByteIsNoBreak", "ab\0cd"s, "b\0c"s, true},
        {"CaseDiffers", "abc", "ABC", false},
        {"CaseMatches", "xABCx", "ABC", true},
        {"CaseDiffersUpperText", "ABC", "abc", false},
        {"NeedleWithLfNeverMatches", "a\nb", "a\nb", false},
        {"NeedleWithCrNeverMatches", "a\rb", "a\rb", false},
        {"NeedleCrAloneNeverMatches", "a\rb", "\r", false},
        {"NeedleCrLfNeverMatches", "a\r\nb", "\r\n", false},
        {"NeedleWithCtrlZNeverMatches",
         "a\x1a"
         "b",
         "a\x1a"
         "b",
         false},
        {"EmptyNeedle", "abc", "", false},
        {"EmptyNeedleEmptyStream", "", "", false},
        {"EmptyStream", "", "a", false},
        {"NeedleLongerThanLine", "ab\ncd", "abcd", false},
        {"NeedleIsWholeStream", "needle", "needle", true},
        {"HighBytes",
         "gr\xc3\xbc\xc3\x9f"
         "e",
         "\xc3\xbc\xc3\x9f", true},
    };
    return cases;
}

constexpr std::size_t kWhole = 0;

class LineRules : public ::testing::TestWithParam<std::tuple<RuleCase, std::size_t>> {};

TEST_P(LineRules, VerdictForEverySplit)
{
    const auto& [c, blockSize] = GetParam();
    for (const MatchKernel kernel : search::kMatchKernels) {
        KernelChoice choice(kernel);
        if (!choice.ok())
            continue;
        EXPECT_EQ(searchInBlocks(c.stream, c.needle, blockSize), c.holds)
            << kernelName(kernel) << " stream \"" << printable(c.stream) << "\" needle \"" << printable(c.needle)
            << "\"";
    }
}

TEST_P(LineRules, ReferenceAgrees)
{
    const RuleCase& c = std::get<0>(GetParam());
    EXPECT_EQ(support::holdsNeedle(c.stream, c.needle), c.holds);
}

INSTANTIATE_TEST_SUITE_P(Table, LineRules,
                         ::testing::Combine(::testing::ValuesIn(ruleCases()),
                                            ::testing::Values<std::size_t>(1, 2, 3, 7, 64, 4096, kWhole)),
                         [](const ::testing::TestParamInfo<LineRules::ParamType>& info) {
                             const std::size_t block = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) + "_"
                                 + (block == kWhole ? std::string("Whole") : "Block" + std::to_string(block));
                         });

struct NeedleCase {
    const char* name;
    std::string needle;
    bool canMatch;
};

class NeedleCheck : public ::testing::TestWithParam<NeedleCase> {};

TEST_P(NeedleCheck, CanMatch)
{
    const NeedleCase& c = GetParam();
    LineSearcher searcher(c.needle);
    EXPECT_EQ(searcher.canMatch(), c.canMatch);
    if (!c.canMatch) {
        // Such a needle cannot match even a stream that holds it verbatim.
        EXPECT_FALSE(searcher.feed(c.needle.data(), c.needle.size()));
        EXPECT_FALSE(searcher.found());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, NeedleCheck,
                         ::testing::Values(NeedleCase{"Plain", "abc", true}, NeedleCase{"ZeroByte", "\0"s, true},
                                           NeedleCase{"Space", " ", true}, NeedleCase{"Empty", "", false},
                                           NeedleCase{"Lf", "a\nb", false}, NeedleCase{"Cr", "a\rb", false},
                                           NeedleCase{"CtrlZ", "a\x1a", false}, NeedleCase{"OnlyCtrlZ", "\x1a", false}),
                         [](const ::testing::TestParamInfo<NeedleCase>& info) { return info.param.name; });

TEST(LineSearcher, FeedingAfterHitKeepsIt)
{
    LineSearcher searcher("abc");
    EXPECT_TRUE(searcher.feed("xabcx", 5));
    EXPECT_TRUE(searcher.feed("\x1a zzz\n", 6));
    EXPECT_TRUE(searcher.feed("", 0));
    EXPECT_TRUE(searcher.found());
}

TEST(LineSearcher, ResetStartsAFreshFile)
{
    LineSearcher searcher("needle");
    ASSERT_TRUE(searcher.feed("a needle", 8));
    searcher.reset();
    EXPECT_FALSE(searcher.found());
    EXPECT_FALSE(searcher.feed("no match here", 13));
    EXPECT_TRUE(searcher.feed("\nneedle", 7));
}

TEST(LineSearcher, ResetDropsTheLineEnd)
{
    LineSearcher searcher("needle");
    EXPECT_FALSE(searcher.feed("xx nee", 6));
    searcher.reset();
    // A new file must not continue the previous file's last line.
    EXPECT_FALSE(searcher.feed("dle", 3));
}

TEST(LineSearcher, ResetDropsTheCut)
{
    LineSearcher searcher("needle");
    EXPECT_FALSE(searcher.feed("x\x1a", 2));
    searcher.reset();
    EXPECT_TRUE(searcher.feed("needle", 6));
}

TEST(LineSearcher, ResetKeepsTheNeedle)
{
    LineSearcher searcher("needle");
    searcher.reset();
    EXPECT_TRUE(searcher.canMatch());
    EXPECT_TRUE(searcher.feed("ne\redle", 7));
}

TEST(LineSearcher, SameSearcherOverManyFiles)
{
    const std::vector<std::pair<std::string, bool>> files = {
        {"a\r\nneedle\r\n", true}, {"nee\ndle", false}, {"x\x1aneedle", false}, {"needle", true}, {"", false}};
    LineSearcher searcher("needle");
    for (const auto& [content, holds] : files) {
        searcher.reset();
        for (const char c : content)
            searcher.feed(&c, 1);
        EXPECT_EQ(searcher.found(), holds) << printable(content);
    }
}

// Random streams over a small alphabet rich in line-rule bytes, so that
// breaks, CRs, cuts and zero bytes fall everywhere, checked against the
// reference under random block splits.
class RandomStreams {
public:
    explicit RandomStreams(unsigned seed) : rng_(seed) {}

    // Dense streams put a rule byte at every few places; sparse ones make
    // long lines that cross the vector windows with few rule bytes on them.
    char byte(bool dense = true)
    {
        static constexpr char kRules[] = {'\r', '\r', '\n', '\n', kCtrlZ, '\0', '\0'};
        static constexpr char kPlain[] = {'a', 'a', 'a', 'a', 'a', 'a', 'b', 'b', 'b', 'b', 'c', 'c', ' '};
        if (pick(dense ? 20 : 100) < 7)
            return kRules[pick(sizeof kRules)];
        return kPlain[pick(sizeof kPlain)];
    }

    std::string stream()
    {
        const std::size_t roll = pick(10);
        const std::size_t len = roll < 5 ? pick(64) : roll < 9 ? pick(1000) : pick(6000);
        const bool dense = pick(2) == 0;
        std::string s;
        for (std::size_t i = 0; i < len; ++i)
            s.push_back(byte(dense));
        return s;
    }

    // Copies of the needle amid filler, some split by lone CRs, some behind
    // a Ctrl-Z or a break, so that real, hidden and split hits meet within
    // one vector window.
    std::string planted(const std::string& needle)
    {
        static const char* const kBefore[] = {"", "", "\r", "\n", "\r\n", "\x1a", "\x1a\x1a", "\r\x1a"};
        std::string s;
        for (std::size_t piece = 1 + pick(12); piece > 0; --piece) {
            for (std::size_t n = pick(80); n > 0; --n)
                s.push_back(byte(false));
            s += kBefore[pick(std::size(kBefore))];
            std::string copy = needle;
            if (pick(2) == 0)
                copy.insert(pick(copy.size() + 1), pick(4) == 0 ? "\r\r" : "\r");
            s += copy;
        }
        return s;
    }

    // Half the time a piece of the stream with its rule bytes dropped, so
    // that hits are frequent; otherwise random bytes.
    std::string needle(const std::string& stream)
    {
        const std::size_t len = 1 + pick(6);
        std::string n;
        if (!stream.empty() && pick(2) == 0) {
            for (std::size_t at = pick(stream.size()); at < stream.size() && n.size() < len; ++at) {
                const char c = stream[at];
                if (c != '\r' && c != '\n' && c != kCtrlZ)
                    n.push_back(c);
            }
            if (!n.empty())
                return n;
        }
        while (n.size() < len) {
            const char c = byte();
            if (c != '\r' && c != '\n' && c != kCtrlZ)
                n.push_back(c);
        }
        return n;
    }

    std::vector<std::size_t> split(std::size_t total)
    {
        std::vector<std::size_t> sizes;
        const std::size_t mode = pick(4);
        const std::size_t fixed = std::vector<std::size_t>{1, 2, 3, 5, 16, 17, 64, 130, 200, 4096}[pick(10)];
        for (std::size_t left = total; left > 0;) {
            std::size_t n = 0;
            if (mode == 0)
                n = fixed;
            else if (mode == 1)
                n = 1 + pick(8);
            else if (mode == 2)
                n = 1 + pick(std::max<std::size_t>(total, 1));
            else
                n = left;
            n = std::min(n, left);
            sizes.push_back(n);
            left -= n;
        }
        return sizes;
    }

    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

private:
    std::mt19937 rng_;
};

class EveryKernel : public ::testing::TestWithParam<MatchKernel> {
protected:
    void SetUp() override
    {
        if (!choice_.ok())
            GTEST_SKIP() << kernelName(GetParam()) << " is not offered by this processor";
    }

private:
    KernelChoice choice_{GetParam()};
};

using LineSearcherDifferential = EveryKernel;

TEST_P(LineSearcherDifferential, AgreesWithReference)
{
    constexpr unsigned kSeed = 20240611;
    constexpr int kRounds = 20000;
    RandomStreams gen(kSeed);
    for (int round = 0; round < kRounds; ++round) {
        std::string stream;
        std::string needle;
        if (gen.pick(3) == 0) {
            needle = gen.needle({});
            stream = gen.planted(needle);
        } else {
            stream = gen.stream();
            needle = gen.needle(stream);
        }
        const std::vector<std::size_t> sizes = gen.split(stream.size());
        LineSearcher searcher(needle);
        std::size_t at = 0;
        for (const std::size_t n : sizes) {
            feedExact(searcher, stream.data() + at, n);
            at += n;
        }
        std::string splits;
        for (const std::size_t n : sizes)
            splits += std::to_string(n) + " ";
        ASSERT_EQ(searcher.found(), support::holdsNeedle(stream, needle))
            << "seed " << kSeed << " round " << round << "\nstream \"" << printable(stream) << "\"\nneedle \""
            << printable(needle) << "\"\nblocks " << splits;
    }
}

// A needle split by a lone CR at every offset from a scan's start, with the
// scan starting at the block's start or behind a hidden hit, in text with
// and without CR LF breaks, and with a hidden hit after it on the same line:
// the split occurrence is the only real one and must be seen by every
// vector window and its edges.
using SplitNeedleSweep = EveryKernel;

TEST_P(SplitNeedleSweep, FoundAtEveryOffset)
{
    const std::string needle = "needle";
    const std::string starts[] = {"",
                                  "x\x1a"
                                  "needle\n",
                                  "<a>x</a>\r\n<a>x</a>\r\n"};
    for (const std::string& start : starts) {
        for (std::size_t offset = 0; offset <= 200; ++offset) {
            for (std::size_t crAt = 1; crAt < needle.size(); ++crAt) {
                std::string split = needle;
                split.insert(split.begin() + static_cast<std::ptrdiff_t>(crAt), '\r');
                const std::string stream = start + std::string(offset, 'x') + split
                    + " \x1a"
                      "needle\n"
                    + std::string(200, 'x');
                ASSERT_TRUE(searchInBlocks(stream, needle, kWhole))
                    << "start \"" << printable(start) << "\" offset " << offset << " CR at " << crAt;
            }
        }
    }
}

// findBytes on its own, with lengths around the steps of the vector filters,
// against std::string_view::find.
using FindBytes = EveryKernel;

TEST_P(FindBytes, AgreesWithFind)
{
    constexpr unsigned kSeed = 7321;
    RandomStreams gen(kSeed);
    for (int round = 0; round < 20000; ++round) {
        std::string hay(gen.pick(160), 'a');
        for (char& c : hay)
            c = "ab\0c"[gen.pick(4)];
        std::string needle(1 + gen.pick(20), 'a');
        for (char& c : needle)
            c = "ab\0c"[gen.pick(4)];
        if (gen.pick(2) == 0 && needle.size() <= hay.size())
            needle = hay.substr(gen.pick(hay.size() - needle.size() + 1), needle.size());
        ASSERT_EQ(findBytes(hay, needle), std::string_view(hay).find(needle))
            << "seed " << kSeed << " round " << round << " hay \"" << printable(hay) << "\" needle \""
            << printable(needle) << "\"";
    }
}

TEST_P(FindBytes, EdgeCases)
{
    EXPECT_EQ(findBytes("abc", ""), 0u);
    EXPECT_EQ(findBytes("", "a"), std::string_view::npos);
    EXPECT_EQ(findBytes("ab", "abc"), std::string_view::npos);
    EXPECT_EQ(findBytes("abc", "abc"), 0u);
    const std::string text = std::string(1000, 'x') + "Needle" + std::string(37, 'x');
    EXPECT_EQ(findBytes(text, "Needle"), 1000u);
    EXPECT_EQ(findBytes(text, "needle"), std::string_view::npos);
    EXPECT_EQ(findBytes(text, "xNeedlex"), 999u);
    const std::string atEnd = std::string(63, ' ') + "<tag/>";
    EXPECT_EQ(findBytes(atEnd, "<tag/>"), 63u);
    EXPECT_EQ(findBytes(atEnd, "/>"), 67u);
}

const auto kernelParamName = [](const ::testing::TestParamInfo<MatchKernel>& info) {
    return std::string(kernelName(info.param));
};

INSTANTIATE_TEST_SUITE_P(Kernels, LineSearcherDifferential, ::testing::ValuesIn(search::kMatchKernels),
                         kernelParamName);
INSTANTIATE_TEST_SUITE_P(Kernels, SplitNeedleSweep, ::testing::ValuesIn(search::kMatchKernels), kernelParamName);
INSTANTIATE_TEST_SUITE_P(Kernels, FindBytes, ::testing::ValuesIn(search::kMatchKernels), kernelParamName);

} // namespace
