// The order of names: upper-cased UTF-16 units compared one by one, ties by
// case, and names of bytes that are not UTF-8 placed as lone units.

#include "search/feed/NameOrder.h"
#include "support/Files.h"
#include "support/NameOrderCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// One row gives one unit and the unit it must become. The name ends up in the test's name, where
// GoogleTest takes only letters, digits and underscores, and must differ from the other rows'
// names.
struct UpperCase {
    const char* name;
    char16_t unit;
    char16_t upper;
};

class UpperUnit : public ::testing::TestWithParam<UpperCase> {};

TEST_P(UpperUnit, ByTheTable)
{
    // Cast to plain numbers, so that a failure shows unit values even for units that are no
    // character by themselves.
    EXPECT_EQ(static_cast<unsigned>(search::upperUnit(GetParam().unit)), static_cast<unsigned>(GetParam().upper));
}

// One unit always gives one unit here, so 0xDF and 0xFB00, whose capitals need two letters, stay
// as they are, and so do surrogate halves. Different units may share a capital: 0x3C2 and 0x3C3
// both give 0x3A3. That is why the order of names needs a second comparison to break ties.
INSTANTIATE_TEST_SUITE_P(
    Table, UpperUnit,
    ::testing::Values(UpperCase{"a", u'a', u'A'}, UpperCase{"z", u'z', u'Z'}, UpperCase{"A", u'A', u'A'},
                      UpperCase{"digit", u'7', u'7'}, UpperCase{"underscore", u'_', u'_'},
                      UpperCase{"tilde", u'~', u'~'}, UpperCase{"NUL", 0, 0}, UpperCase{"a_umlaut", 0xE4, 0xC4},
                      UpperCase{"o_umlaut", 0xF6, 0xD6}, UpperCase{"u_umlaut", 0xFC, 0xDC},
                      UpperCase{"sharp_s_has_no_single_unit", 0xDF, 0xDF},
                      UpperCase{"capital_sharp_s_stays", 0x1E9E, 0x1E9E}, UpperCase{"multiplication_sign", 0xD7, 0xD7},
                      UpperCase{"division_sign", 0xF7, 0xF7}, UpperCase{"y_diaeresis", 0xFF, 0x178},
                      UpperCase{"micro_sign", 0xB5, 0x39C}, UpperCase{"commons", 0x17F, u'S'},
                      UpperCase{"dotless_i", 0x131, u'I'}, UpperCase{"dotted_capital_I_stays", 0x130, 0x130},
                      UpperCase{"i_without_Turkish_rules", u'i', u'I'}, UpperCase{"sigma", 0x3C3, 0x3A3},
                      UpperCase{"final_sigma", 0x3C2, 0x3A3}, UpperCase{"dz_digraph", 0x1C6, 0x1C4},
                      UpperCase{"dz_title_case", 0x1C5, 0x1C4}, UpperCase{"cyrillic_zhe", 0x436, 0x416},
                      UpperCase{"iota_subscript_alone", 0x345, 0x399}, UpperCase{"alpha_with_iota", 0x1F80, 0x1F88},
                      UpperCase{"fullwidth_a", 0xFF41, 0xFF21}, UpperCase{"ligature_ff_stays", 0xFB00, 0xFB00},
                      UpperCase{"high_surrogate", 0xD801, 0xD801}, UpperCase{"low_surrogate", 0xDC28, 0xDC28},
                      UpperCase{"escaped_byte", 0xDCE4, 0xDCE4}, UpperCase{"last_unit", 0xFFFF, 0xFFFF}),
    [](const ::testing::TestParamInfo<UpperCase>& info) { return std::string(info.param.name); });

struct UnitsCase {
    const char* name;
    // Built from a C string, so a row's bytes end at the first NUL.
    std::string bytes;
    std::u16string units;
};

class NameUnits : public ::testing::TestWithParam<UnitsCase> {};

TEST_P(NameUnits, AsUtf16)
{
    // Compared inside EXPECT_TRUE, so a failure is told by the row's name and does not print the
    // two strings.
    EXPECT_TRUE(search::nameUnits(GetParam().bytes) == GetParam().units);
}

// A byte that belongs to no valid sequence becomes the unit 0xDC00 plus the byte: 0xE4 gives
// 0xDCE4. A broken sequence is escaped byte by byte, and reading goes on with the next valid one,
// so FF C3 BC gives 0xDCFF, 0x00FC. Valid code points past 0xFFFF become a pair: F0 9F 98 80 is
// 0x1F600, less 0x10000 leaves 0xF600, whose upper ten bits give 0xD83D and lower ten 0xDE00.
INSTANTIATE_TEST_SUITE_P(
    Table, NameUnits,
    ::testing::Values(UnitsCase{"ascii", "a.xml", u"a.xml"}, UnitsCase{"two_bytes", "\xC3\xA4", u"\u00E4"},
                      UnitsCase{"three_bytes", "\xE2\x82\xAC", u"\u20AC"},
                      UnitsCase{"four_bytes_a_pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
                      UnitsCase{"highest_code_point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
                      UnitsCase{"latin1_byte", "\xE4.xml", u"\xDCE4.xml"},
                      UnitsCase{"lone_continuation", "\x80", u"\xDC80"},
                      UnitsCase{"cut_sequence", "\xE2\x82.", u"\xDCE2\xDC82."},
                      UnitsCase{"overcommonslash", "\xC0\xAF", u"\xDCC0\xDCAF"},
                      UnitsCase{"overcommonthree", "\xE0\x80\xAF", u"\xDCE0\xDC80\xDCAF"},
                      UnitsCase{"encoded_surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
                      UnitsCase{"past_the_last_code_point", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
                      UnitsCase{"invalid_lead", "\xF8\x88", u"\xDCF8\xDC88"},
                      UnitsCase{"valid_after_invalid", "\xFF\xC3\xBC", u"\xDCFF\u00FC"}),
    [](const ::testing::TestParamInfo<UnitsCase>& info) { return std::string(info.param.name); });

struct Pair {
    const char* name;
    std::string first; // UTF-8, or bytes where marked
    std::string second;
    // Set where at least one of the two names is not valid UTF-8; such rows are skipped on
    // Windows.
    bool bytes = false;
};

class NameBefore : public ::testing::TestWithParam<Pair> {};

TEST_P(NameBefore, OneWayOnly)
{
#ifdef _WIN32
    if (GetParam().bytes)
        GTEST_SKIP() << "names of bytes are Linux's";
#endif
    const platform::NativeString first = support::native(GetParam().first);
    const platform::NativeString second = support::native(GetParam().second);
    // Both directions are asked, since an order that said yes both ways would not be a strict one,
    // which std::sort requires.
    EXPECT_TRUE(search::nameBefore(first, second));
    EXPECT_FALSE(search::nameBefore(second, first));
}

// The first name of each row comes before the second. Capitals are compared first: "b" counts as
// 0x42, before "C" at 0x43, and "_" at 0x5F follows "Z" at 0x5A. Only if all of them tie do the
// units as written decide: "Ab" and "aB" are both "AB", then 0x41 is less than 0x61. An emoji
// starts with 0xD83D, an escaped byte lies from 0xDC80 to 0xDCFF, and a fullwidth "a" counts as
// 0xFF21, hence their order.
INSTANTIATE_TEST_SUITE_P(
    Table, NameBefore,
    ::testing::Values(Pair{"without_case", "b.xml", "C.xml"}, Pair{"upper_case_first_on_a_tie", "A.xml", "a.xml"},
                      Pair{"case_decides_last", "Ab.xml", "aB.xml"}, Pair{"prefix_first", "ab", "ab.xml"},
                      Pair{"units_not_numbers", "10.xml", "9.xml"}, Pair{"dot_before_letters", "a.xml", "a0.xml"},
                      Pair{"underscore_after_letters", "z.xml", "_.xml"},
                      Pair{"underscore_after_upper_letters", "Z.xml", "_.xml"},
                      Pair{"letters_after_digits", "9.xml", "a.xml"},
                      Pair{"umlaut_after_ascii_letters", "z.xml", "\xC3\xA4.xml"},
                      Pair{"ss_before_sharp_s", "ss.xml", "\xC3\x9F.xml"},
                      Pair{"sigma_forms_tie_by_units", "\xCF\x82.xml", "\xCF\x83.xml"},
                      Pair{"dotless_i_ties_with_i", "i.xml", "\xC4\xB1.xml"},
                      Pair{"emoji_before_escaped_bytes", "\xF0\x9F\x98\x80.xml", "\xE4.xml", true},
                      Pair{"escaped_bytes_before_fullwidth", "\xFF.xml", "\xEF\xBD\x81.xml", true},
                      Pair{"cut_sequence_by_its_bytes", "\xC3.xml", "\xE4.xml", true}),
    [](const ::testing::TestParamInfo<Pair>& info) { return std::string(info.param.name); });

// The names written down in order come out so from any order, and no two
// of them compare equal.
TEST(NameOrder, TableSortsAsWritten)
{
    std::vector<platform::NativeString> expected;
    for (const support::OrderedName& name : support::namesInOrder()) {
#ifdef _WIN32
        if (name.notUtf8)
            continue;
#endif
        expected.push_back(support::native(name.bytes));
    }
    std::vector<platform::NativeString> names = expected;
    // A fixed seed, so that a failing round comes again with the same standard library.
    std::mt19937 shuffle(7);
    for (int round = 0; round < 20; ++round) {
        std::shuffle(names.begin(), names.end(), shuffle);
        std::sort(names.begin(), names.end(), search::nameBefore);
        ASSERT_EQ(names, expected);
    }
    // Sorting alone could pass by luck if two neighbours compared equal, as either order would
    // then be allowed; here each must be strictly before the next.
    for (std::size_t i = 0; i + 1 < expected.size(); ++i)
        EXPECT_TRUE(search::nameBefore(expected[i], expected[i + 1])) << i;
}

// A folder's names sorted at once come in the same order: the table, its
// names of ASCII alone, and names that share a long beginning and differ
// in case.
TEST(NameOrder, NameSortAsTheTable)
{
    std::vector<platform::NativeString> table;
    for (const support::OrderedName& name : support::namesInOrder()) {
#ifdef _WIN32
        if (name.notUtf8)
            continue;
#endif
        table.push_back(support::native(name.bytes));
    }
    std::vector<platform::NativeString> ascii;
    // Copying keeps the order of the table, so this list needs no sorting of its own.
    std::copy_if(table.begin(), table.end(), std::back_inserter(ascii), [](const platform::NativeString& name) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where the
        // character type is unsigned or wider, the second one rejects them.
        return std::all_of(name.begin(), name.end(), [](auto c) { return c > 0 && c < 0x80; });
    });
    std::vector<platform::NativeString> common;
    for (int i = 0; i < 300; ++i) {
        // The numbers fall from 100000 to 97907, so the names are made out of order; 100000 still
        // sorts first, as "1" is before "9".
        const std::string stem = "Rechnung_2024_Kunde_" + std::to_string(100000 - i * 7);
        common.push_back(support::native(stem + ".xml"));
        // Every third stem also gets a name that differs from its twin in case alone, so the tie
        // rule is needed.
        if (i % 3 == 0)
            common.push_back(support::native(stem + ".XML"));
    }
    // The expected order comes from nameBefore() here, so this list checks that both ways of
    // sorting agree.
    std::sort(common.begin(), common.end(), search::nameBefore);
    std::mt19937 shuffle(11);
    for (const std::vector<platform::NativeString>* expected : {&table, &ascii, &common}) {
        for (int round = 0; round < 10; ++round) {
            std::vector<platform::NativeString> names = *expected;
            std::shuffle(names.begin(), names.end(), shuffle);
            search::NameSort sort;
            for (const platform::NativeString& name : names)
                sort.add(name);
            std::vector<platform::NativeString> sorted;
            // The numbers handed back count the names in the order they were added, so names must
            // stay unchanged between add() and this loop. The return type is written out because
            // the lambda would otherwise return a copy of the name.
            for (const std::uint32_t i :
                 sort.order([&](std::uint32_t n) -> const platform::NativeString& { return names[n]; }))
                sorted.push_back(names[i]);
            ASSERT_EQ(sorted, *expected) << round;
        }
    }
}

// Keys compare as the names do, also for units past the surrogates.
TEST(NameOrder, KeysAsTheirUnits)
{
    // Each capital unit is stored high byte first, so comparing bytes compares units: 0xFF41
    // becomes FF 21. The length is given because the expected key starts with a zero byte.
    EXPECT_EQ(search::nameKey(std::u16string_view(u"a\xFF41")), std::string("\x00\x41\xFF\x21", 4));
    EXPECT_EQ(search::nameKey(std::string_view("\xE4")), std::string("\xDC\xE4", 2));
    // Keys hold no case, so equal keys do not mean equal names; such ties must still be settled by
    // the names themselves.
    EXPECT_EQ(search::nameKey(std::string_view("aB")), search::nameKey(std::string_view("Ab")));
}

} // namespace
