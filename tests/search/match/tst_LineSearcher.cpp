/*
 * Checks LineSearcher's verdict and the context it keeps around a hit. Hand-written tables pair
 * streams with needles, and the tests feed them in blocks of several sizes, under each match
 * kernel that can be chosen, since neither blocks nor kernel may change the result. The same
 * verdict table also checks the reference implementation, which then judges random streams in the
 * differential test at the end. Further tests cover the bound on kept bytes, needles that cannot
 * match, feeding after a hit, and what a reset must clear or keep.
 */
#include "search/match/LineSearcher.h"
#include "search/match/MatchKernels.h"
#include "support/KernelChoice.h"
#include "support/LineStreams.h"
#include "support/ReferenceLines.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

using search::kernelName;
using search::LineSearcher;
using search::MatchKernel;
using support::EveryKernel;
using support::feedExact;
using support::KernelChoice;
using support::kernelParamName;
using support::kWhole;
using support::printable;
using support::RandomStreams;
using support::searchInBlocks;
using Edge = search::LineSearcher::Edge;
using HitContext = search::LineSearcher::HitContext;

namespace search {

// GoogleTest finds this by argument-dependent lookup, so it must stand in the namespace of
// LineSearcher. It splits the bytes into before, [hit] and after, which needs hitAt and hitLength
// to lie within them.
void PrintTo(const LineSearcher::HitContext& c, std::ostream* os)
{
    // Indexed by the enumerator's value, so the names must stand in the order in which Edge
    // declares them.
    static const char* const kEdges[] = {"LineEnd", "Cut", "Unseen"};
    *os << "{\"" << printable(c.bytes.substr(0, c.hitAt)) << "\" [" << printable(c.bytes.substr(c.hitAt, c.hitLength))
        << "] \"" << printable(c.bytes.substr(c.hitAt + c.hitLength)) << "\", before "
        << kEdges[static_cast<int>(c.before)] << ", after " << kEdges[static_cast<int>(c.after)] << "}";
}

} // namespace search

namespace {

using namespace std::string_literals;

// A stream, a needle and whether some line of the stream holds the needle once the line rules are
// applied. Both texts are std::string because they may contain zero bytes.
struct RuleCase {
    const char* name;
    std::string stream;
    std::string needle;
    bool holds;
};

// Gives the name alone in GoogleTest's messages; without it the parameter would be shown as a dump
// of its raw bytes.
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

// The table is built once, on the first call, and shared by the tests of LineRules. Zero bytes
// need the s suffix, as a plain literal would end at the first of them. Literals are split after
// \x1a where a hex digit follows, since "\x1adef" would be read as one escape.
const std::vector<RuleCase>& ruleCases()
{
    const std::string longLine(5000, 'x');
    // The rules at work: a lone CR vanishes, so "ab\rc" holds "abc". CR LF and LF end a line, so
    // "ab\r\ncd" does not hold "bc". Ctrl-Z hides the rest of its own line only: in "x\x1a"
    // "abc\nabc" the first "abc" is hidden and the second is found. Some long cases also aim at
    // block bounds: after 4094 x, the "ne" of "ne\red\rle" fills bytes 4094 and 4095, so with
    // blocks of 4096 the next block starts with the CR.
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

// The parameter pairs a rule case with a block size, so that a needle, a CR LF or a Ctrl-Z is met
// both whole and torn between two blocks.
class LineRules : public ::testing::TestWithParam<std::tuple<RuleCase, std::size_t>> {};

TEST_P(LineRules, VerdictForEverySplit)
{
    // A block size of 1 is the hardest split: whatever the searcher has to remember of a line must
    // then survive every call.
    const auto& [c, blockSize] = GetParam();
    for (const MatchKernel kernel : search::kMatchKernels) {
        // The choice lives for one round of the loop, so the search below runs while it is in
        // force. A kernel that cannot be chosen here is passed over rather than failed.
        KernelChoice choice(kernel);
        if (!choice.ok())
            continue;
        EXPECT_EQ(searchInBlocks(c.stream, c.needle, blockSize), c.holds)
            << kernelName(kernel) << " stream \"" << printable(c.stream) << "\" needle \"" << printable(c.needle)
            << "\"";
    }
}

// After the whole stream, the hit's context is the reference's, whatever
// the blocks: what follows a hit in later blocks is added as they come.
TEST_P(LineRules, ContextForEverySplit)
{
    const auto& [c, blockSize] = GetParam();
    // Without a hit there is no context to compare. This also leaves out the empty streams, so the
    // step below is never zero.
    if (!c.holds)
        return;
    for (const MatchKernel kernel : search::kMatchKernels) {
        KernelChoice choice(kernel);
        if (!choice.ok())
            continue;
        LineSearcher searcher(c.needle);
        // kWhole stands for a single block, so the step becomes the stream's own length. Otherwise
        // the last block may be shorter: 10 bytes in steps of 7 are fed as 7 and 3.
        const std::size_t step = blockSize == kWhole ? c.stream.size() : blockSize;
        for (std::size_t at = 0; at < c.stream.size(); at += step)
            feedExact(searcher, c.stream.data() + at, std::min(step, c.stream.size() - at));
        // The feeding above does not stop at the hit, because the bytes after it and the kind of
        // its far edge may only be settled by later blocks.
        EXPECT_EQ(searcher.context(), support::referenceContext(c.stream, c.needle)) << kernelName(kernel);
    }
}

// Holds the reference to the hand-written verdicts, so that the random test below can rely on it
// where no verdict is written down. The block size plays no part here.
TEST_P(LineRules, ReferenceAgrees)
{
    const RuleCase& c = std::get<0>(GetParam());
    EXPECT_EQ(support::holdsNeedle(c.stream, c.needle), c.holds);
}

// Each case runs with seven block sizes, and the size is part of the test's name, as in
// LfBreaks_Block64 or LfBreaks_Whole. GoogleTest requires these names to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, LineRules,
                         ::testing::Combine(::testing::ValuesIn(ruleCases()),
                                            ::testing::Values<std::size_t>(1, 2, 3, 7, 64, 4096, kWhole)),
                         [](const ::testing::TestParamInfo<LineRules::ParamType>& info) {
                             const std::size_t block = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) + "_"
                                 + (block == kWhole ? std::string("Whole") : "Block" + std::to_string(block));
                         });

// The blocks are fed in order, and the needle is always "Nadel". The texts before and after leave
// out the hit itself and are given as kept, with lone CRs already dropped.
struct ContextCase {
    const char* name;
    std::vector<std::string> blocks;
    std::string before;
    std::string after;
    Edge beforeEdge;
    Edge afterEdge;
};

void PrintTo(const ContextCase& c, std::ostream* os)
{
    *os << c.name;
}

// Up to 160 bytes are kept on each side. An edge is LineEnd where the line really starts or ends
// there, Cut where more of the line was left out, and Unseen where the data stopped before either
// was known. With 150 a and 150 b before the hit, the last 160 bytes are 10 a and 150 b, and the
// edge is Cut. Exactly 160 bytes after the hit are still LineEnd if a break follows, while one
// more byte makes the edge Cut.
const std::vector<ContextCase>& contextCases()
{
    const std::string x160(160, 'x');
    static const std::vector<ContextCase> cases = {
        {"WholeLine", {"<a>\n  <b>Nadel</b>\n</a>\n"}, "  <b>", "</b>", Edge::LineEnd, Edge::LineEnd},
        {"FirstLine", {"Nadel\nrest"}, "", "", Edge::LineEnd, Edge::LineEnd},
        {"LongLineCutBothSides",
         {std::string(300, 'a') + "Nadel" + std::string(300, 'b')},
         std::string(160, 'a'),
         std::string(160, 'b'),
         Edge::Cut,
         Edge::Cut},
        {"BeforeFromEarlierBlocks",
         {"<e n='1'>", "text ", "more ", "Nadel</e>\n"},
         "<e n='1'>text more ",
         "</e>",
         Edge::LineEnd,
         Edge::LineEnd},
        {"BeforeFromEarlierBlocksCut",
         {std::string(150, 'a'), std::string(150, 'b'), "Nadel!"},
         std::string(10, 'a') + std::string(150, 'b'),
         "!",
         Edge::Cut,
         Edge::Unseen},
        {"BeforeFromCarryAndBlock",
         {"\n" + std::string(100, 'a'), std::string(100, 'b') + "Nadel\n"},
         std::string(60, 'a') + std::string(100, 'b'),
         "",
         Edge::Cut,
         Edge::LineEnd},
        {"HitAcrossBlocks", {"abc Na", "del xyz\n"}, "abc ", " xyz", Edge::LineEnd, Edge::LineEnd},
        {"HitAcrossBlocksAndCrs", {"abc Na\r", "del\r xyz\r\n"}, "abc ", " xyz", Edge::LineEnd, Edge::LineEnd},
        {"AfterFromLaterBlock", {"a Nadel b", "cd\n"}, "a ", " bcd", Edge::LineEnd, Edge::LineEnd},
        {"AfterUnseenAtTheEnd", {"a Nadel b"}, "a ", " b", Edge::LineEnd, Edge::Unseen},
        {"CtrlZEndsTheLine", {"a Nadel b\x1a c\n"}, "a ", " b", Edge::LineEnd, Edge::LineEnd},
        {"LoneCrsDropped", {"a\rb Nadel c\rd\r\n"}, "ab ", " cd", Edge::LineEnd, Edge::LineEnd},
        {"CompactedBlock", {"xx\r\nyy", " a\rb Nadel\n"}, "yy ab ", "", Edge::LineEnd, Edge::LineEnd},
        {"HitAfterACutLine", {"x\x1aNadel\nnext Nadel"}, "next ", "", Edge::LineEnd, Edge::Unseen},
        {"FirstOfTwoHits", {"a Nadel b Nadel c\n"}, "a ", " b Nadel c", Edge::LineEnd, Edge::LineEnd},
        {"AfterJustFits", {"Nadel" + x160 + "\n"}, "", x160, Edge::LineEnd, Edge::LineEnd},
        {"AfterOneTooMany", {"Nadel" + x160 + "y"}, "", x160, Edge::LineEnd, Edge::Cut},
        {"AfterJustFitsAcrossBlocks",
         {"Nadel" + x160.substr(0, 100), x160.substr(100), "\n"},
         "",
         x160,
         Edge::LineEnd,
         Edge::LineEnd},
    };
    return cases;
}

class HitContexts : public ::testing::TestWithParam<ContextCase> {};

// Feeds all the blocks, also those after the one that completes the hit, since they may extend the
// text after it or settle its edge.
TEST_P(HitContexts, AsExpected)
{
    const ContextCase& c = GetParam();
    LineSearcher searcher("Nadel");
    for (const std::string& block : c.blocks)
        feedExact(searcher, block.data(), block.size());
    ASSERT_TRUE(searcher.found());
    // The context is one string with the hit inside, so hitAt is the length of the text before it,
    // and 5 is the length of "Nadel".
    EXPECT_EQ(searcher.context(),
              (HitContext{c.before + "Nadel" + c.after, c.before.size(), 5, c.beforeEdge, c.afterEdge}));
}

INSTANTIATE_TEST_SUITE_P(Table, HitContexts, ::testing::ValuesIn(contextCases()),
                         [](const ::testing::TestParamInfo<ContextCase>& info) { return info.param.name; });

// A line of 64 MiB fed as the reader feeds it keeps only the bytes around
// the hit; what stood before it came from a block read long before.
TEST(LineSearcher, HugeLineKeepsOnlyItsContext)
{
    // The line is 256 blocks long without remainder, so the loop below can feed full blocks
    // without reading past its end.
    constexpr std::size_t kBlock = 256 * 1024;
    constexpr std::size_t kLine = 64 << 20;
    std::string line(kLine, 'w');
    // A space at every seventh byte gives the line a pattern, so that a context taken a few bytes
    // off would differ from the expected one.
    for (std::size_t i = 0; i < kLine; i += 7)
        line[i] = ' ';
    // The hit right after a block's start: its context before lies in the
    // block before.
    const std::size_t at = 100 * kBlock + 3;
    // Five bytes replace five, so the line keeps its length. The hit is at offset 3 of block 100,
    // so of the 160 bytes before it 157 come from block 99.
    line.replace(at, 5, "Nadel");
    LineSearcher searcher("Nadel");
    // Stops with the block that has the hit. That block holds far more than 160 bytes after it, so
    // the context is already complete and its far edge is Cut.
    for (std::size_t pos = 0; pos < line.size() && !searcher.found(); pos += kBlock)
        searcher.feed(line.data() + pos, kBlock);
    ASSERT_TRUE(searcher.found());
    const HitContext& c = searcher.context();
    EXPECT_EQ(c.bytes, line.substr(at - 160, 160 + 5 + 160));
    EXPECT_EQ(c.before, Edge::Cut);
    EXPECT_EQ(c.after, Edge::Cut);
    // Looks at the capacity, not the size: a string shortened from a whole block or line would
    // have the right bytes but still hold the memory.
    EXPECT_LE(c.bytes.capacity(), 4096U);
}

// The first hit ends with the data, so its context could still grow when the reset comes.
// Afterwards the context must be closed, and the next hit must start its line at offset 0 with
// nothing of "long line " before it.
TEST(LineSearcher, ResetForgetsTheContext)
{
    LineSearcher searcher("Nadel");
    ASSERT_TRUE(searcher.feed("long line Nadel", 15));
    searcher.reset();
    EXPECT_FALSE(searcher.contextOpen());
    ASSERT_TRUE(searcher.feed("Nadel!\n", 7));
    EXPECT_EQ(searcher.context(), (HitContext{"Nadel!", 0, 5, Edge::LineEnd, Edge::LineEnd}));
}

// A needle and whether it can be found at all. Line breaks, CR and Ctrl-Z are never part of a
// line's text, so a needle with one of them cannot match, nor can an empty one. A zero byte is
// ordinary text.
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

// The verdict stays once it is reached: neither a Ctrl-Z after the hit nor an empty block takes it
// back, and feed goes on returning true.
TEST(LineSearcher, FeedingAfterHitKeepsIt)
{
    LineSearcher searcher("abc");
    EXPECT_TRUE(searcher.feed("xabcx", 5));
    EXPECT_TRUE(searcher.feed("\x1a zzz\n", 6));
    EXPECT_TRUE(searcher.feed("", 0));
    EXPECT_TRUE(searcher.found());
}

// After the reset the old hit is gone, and feed answers for the new file alone: false for a block
// without the needle, then true once a later line has it.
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

// A Ctrl-Z hides everything up to the next line break. The first file ends without one, so a cut
// that outlived the reset would hide the needle of the second.
TEST(LineSearcher, ResetDropsTheCut)
{
    LineSearcher searcher("needle");
    EXPECT_FALSE(searcher.feed("x\x1a", 2));
    searcher.reset();
    EXPECT_TRUE(searcher.feed("needle", 6));
}

// Only the state of the file is cleared. The needle is set once in the constructor and must still
// match afterwards, even across a dropped CR.
TEST(LineSearcher, ResetKeepsTheNeedle)
{
    LineSearcher searcher("needle");
    searcher.reset();
    EXPECT_TRUE(searcher.canMatch());
    EXPECT_TRUE(searcher.feed("ne\redle", 7));
}

TEST(LineSearcher, SameSearcherOverManyFiles)
{
    // The order matters, as each file leaves something behind for the next: a hit, the end of a
    // line, then a cut, which must not hide the needle of the fourth file. The empty file comes
    // after a hit and must still report none.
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

using LineSearcherDifferential = EveryKernel;

// Compares verdict and context with the reference on random streams, needles and splits. The first
// mismatch ends the test, and its message carries the seed, the round, both texts and the block
// sizes needed to replay it.
TEST_P(LineSearcherDifferential, AgreesWithReference)
{
    // The fixed seed makes each run draw the same cases, so a failing round can be repeated.
    constexpr unsigned kSeed = 20240611;
    constexpr int kRounds = 20000;
    RandomStreams gen(kSeed);
    for (int round = 0; round < kRounds; ++round) {
        std::string stream;
        std::string needle;
        // Two ways to get useful pairs: here the needle is drawn first and the stream is made
        // around it, otherwise the stream comes first and the needle is drawn with it in view.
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
        // A context is compared only for a hit. The verdicts agree at this point, so the reference
        // has a hit to describe as well.
        if (searcher.found()) {
            ASSERT_EQ(searcher.context(), support::referenceContext(stream, needle))
                << "seed " << kSeed << " round " << round << "\nstream \"" << printable(stream) << "\"\nneedle \""
                << printable(needle) << "\"\nblocks " << splits;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, LineSearcherDifferential, ::testing::ValuesIn(search::kMatchKernels),
                         kernelParamName);

} // namespace
