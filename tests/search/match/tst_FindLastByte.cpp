/*
 * Checks findLastByte against a table of buffers whose wanted byte stands at known places. Each
 * case runs at 16 start offsets, and the expected pointer comes from the largest place listed, or
 * is null when none is. A separate test covers byte values above 0x7f and the zero byte.
 */
#include "search/match/FindLastByte.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

using search::findLastByte;

namespace {

struct LastCase {
    const char* name;
    std::size_t size;
    std::vector<std::size_t> at; // where the wanted byte is put
};

class FindLastByte : public ::testing::TestWithParam<LastCase> {};

// Every offset of the buffer against the block width of a vector scan: the
// answer must not depend on where the buffer starts or ends.
TEST_P(FindLastByte, FindsTheLastOccurrence)
{
    const LastCase& c = GetParam();
    for (std::size_t skew = 0; skew < 16; ++skew) {
        // Exactly sized, so that a read past either end shows under a sanitizer.
        const auto storage = std::make_unique<char[]>(c.size + skew);
        // The end of the buffer is the end of the allocation at each skew, while its start moves
        // on by one byte a round. The skipped bytes are zeros, so they cannot pass for a line
        // feed.
        char* const buf = storage.get() + skew;
        std::fill(buf, buf + c.size, 'x');
        for (const std::size_t at : c.at)
            buf[at] = '\n';
        // The places need not be sorted: for {5, 64, 150} the answer is buf + 150.
        const void* expected = c.at.empty() ? nullptr : buf + *std::max_element(c.at.begin(), c.at.end());
        EXPECT_EQ(findLastByte(buf, '\n', c.size), expected) << "skew " << skew;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FindLastByte,
                         ::testing::Values(LastCase{"Empty", 0, {}}, LastCase{"OneByteHit", 1, {0}},
                                           LastCase{"OneByteMiss", 1, {}}, LastCase{"ShortMiss", 15, {}},
                                           LastCase{"ShortFirst", 15, {0}}, LastCase{"BlockLast", 16, {15}},
                                           LastCase{"BlockFirst", 16, {0}}, LastCase{"HeadBeforeBlocks", 37, {2}},
                                           LastCase{"TwoInOneBlock", 40, {30, 33}},
                                           LastCase{"SpreadOut", 200, {5, 64, 150}}, LastCase{"LongMiss", 4096, {}},
                                           LastCase{"LongFirstOnly", 4097, {0}},
                                           LastCase{"LongLastOnly", 4097, {4096}}),
                         [](const ::testing::TestParamInfo<LastCase>& info) { return info.param.name; });

TEST(FindLastByteValues, HighBytesAreNotConfusedWithTheirSign)
{
    // The literal is split because b, c and d are hex digits and would be drawn into the escape
    // before them. The offsets are 1 for 0xff, 3 for 0x7f and 5 for 0x80.
    const std::string bytes = "a\xff"
                              "b\x7f"
                              "c\x80"
                              "d";
    EXPECT_EQ(findLastByte(bytes.data(), '\xff', bytes.size()), bytes.data() + 1);
    EXPECT_EQ(findLastByte(bytes.data(), '\x80', bytes.size()), bytes.data() + 5);
    EXPECT_EQ(findLastByte(bytes.data(), '\x7f', bytes.size()), bytes.data() + 3);
    // The size of 7 leaves out the string's terminating zero, so a hit here would mean a read past
    // the end.
    EXPECT_EQ(findLastByte(bytes.data(), '\0', bytes.size()), nullptr);
}

} // namespace
