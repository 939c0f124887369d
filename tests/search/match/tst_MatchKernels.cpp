// The scans the line searcher runs on, with every kernel: the raw substring
// search against std::string_view::find, and occurrences that only the
// dropping of CRs makes, at every place within a vector window.

#include "search/match/MatchKernels.h"
#include "support/KernelChoice.h"
#include "support/LineStreams.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using search::findBytes;
using support::EveryKernel;
using support::kernelParamName;
using support::kWhole;
using support::printable;
using support::RandomStreams;
using support::searchInBlocks;

namespace {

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

INSTANTIATE_TEST_SUITE_P(Kernels, SplitNeedleSweep, ::testing::ValuesIn(search::kMatchKernels), kernelParamName);
INSTANTIATE_TEST_SUITE_P(Kernels, FindBytes, ::testing::ValuesIn(search::kMatchKernels), kernelParamName);

} // namespace
