#include "search/known/Narrowing.h"
#include "search/text/TextSearch.h"
#include "support/EncodingCases.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using search::narrows;
using search::SearchText;

namespace {

struct NarrowCase {
    const char* name;
    SearchText earlier;
    SearchText text;
    bool narrows;
};

class NarrowingOf : public ::testing::TestWithParam<NarrowCase> {};

std::string narrowCaseName(const ::testing::TestParamInfo<NarrowCase>& info)
{
    return info.param.name;
}

SearchText onLinux(const std::string& text)
{
    return {text, text};
}

// The text's code points, each as its UTF-8 bytes.
std::vector<std::string> characters(const std::string& utf8)
{
    std::vector<std::string> out;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80)
            out.emplace_back();
        out.back() += static_cast<char>(c);
    }
    return out;
}

// Its bytes in windows-1252, none where that cannot hold it: as the system's
// bytes on a western Windows.
std::optional<std::string> in1252(const std::string& utf8)
{
    std::string out;
    for (const std::string& c : characters(utf8)) {
        const auto lead = static_cast<unsigned char>(c[0]);
        if (c.size() == 1)
            out += c;
        else if (c.size() == 2 && (lead == 0xC2 || lead == 0xC3))
            out += static_cast<char>(((lead & 0x1F) << 6) | (static_cast<unsigned char>(c[1]) & 0x3F));
        else if (c == "€")
            out += '\x80';
        else
            return std::nullopt;
    }
    return out;
}

bool found(const SearchText& text, const std::string& content, std::size_t block)
{
    search::TextSearch search(text);
    for (std::size_t at = 0; at < content.size(); at += block) {
        if (search.feed(content.data() + at, std::min(block, content.size() - at)))
            return true;
    }
    return search.finish();
}

// Files whose lines the rules cut, join or decode: the text is found in
// each (where the system writes text in UTF-8).
std::vector<support::EncodingCase> lineCases()
{
    using support::encoded::utf16;
    return {
        {"lone CR dropped", "Nadelöhr", "<a>Nadel\röhr</a>\n", true},
        {"CR LF ends the line", "Nadelöhr", "<a>Nadel\r\nöhr</a>\n<b>Nadelöhr</b>\r\n", true},
        {"Ctrl-Z cuts its line", "Nadelöhr", "<a>Nadel\x1aöhr</a>\n<b>Nadelöhr</b>\n", true},
        {"invalid byte before it", "Nadelöhr", "<a>\x80Nadelöhr\xff</a>\n", true},
        {"utf16 characters only", "Nadelöhr", utf16(u"<a>Nadelöhr</a>\n", false, true), true},
        {"last line without break", "Nadelöhr", "<a/>\nNadelöhr", true},
    };
}

} // namespace

TEST_P(NarrowingOf, Texts)
{
    EXPECT_EQ(narrows(GetParam().earlier, GetParam().text), GetParam().narrows);
}

INSTANTIATE_TEST_SUITE_P(Cases, NarrowingOf,
                         ::testing::Values(NarrowCase{"LetterAdded", onLinux("Nade"), onLinux("Nadel"), true},
                                           NarrowCase{"SameText", onLinux("Nadel"), onLinux("Nadel"), true},
                                           NarrowCase{"LetterInFront", onLinux("adel"), onLinux("Nadel"), true},
                                           NarrowCase{"LetterTakenAway", onLinux("Nadel"), onLinux("Nade"), false},
                                           NarrowCase{"OtherText", onLinux("Heu"), onLinux("Nadel"), false},
                                           NarrowCase{"OtherCase", onLinux("nade"), onLinux("Nadel"), false},
                                           // Found nowhere, so nothing narrows from it.
                                           NarrowCase{"EmptyEarlier", onLinux(""), onLinux("Nadel"), false},
                                           // Found nowhere, so everything narrows to it.
                                           NarrowCase{"EmptyText", onLinux("Nadel"), onLinux(""), true},
                                           NarrowCase{"TextWithLineBreak", onLinux("Heu"), onLinux("Na\ndel"), true},
                                           NarrowCase{"TextWithCtrlZ", onLinux("Heu"), onLinux("Na\x1a"), true},
                                           NarrowCase{"WithinUmlauts", onLinux("ül"), onLinux("Müller"), true},
                                           // A code page that cannot hold the text: characters alone find it.
                                           NarrowCase{"TextWithoutSystemBytes", SearchText{"M", "M"},
                                                      SearchText{"Mł", std::nullopt}, true},
                                           NarrowCase{"EarlierWithoutSystemBytes", SearchText{"ł", std::nullopt},
                                                      SearchText{"łM", std::string("\x8dM")}, false},
                                           NarrowCase{"SystemBytesWithin", SearchText{"ü", "\xfc"},
                                                      SearchText{"Müller", "M\xfcller"}, true}),
                         narrowCaseName);

// Wherever a text is found, every text it narrows is found too, under every
// rule a file is read by: for each file of the encodings' table and of the
// line rules, with the system's bytes in UTF-8 and in windows-1252, fed
// whole and a byte at a time.
TEST(Narrowing, FoundWhereTheTextIs)
{
    std::vector<support::EncodingCase> cases = support::encodingCases();
    for (const support::EncodingCase& c : lineCases())
        cases.push_back(c);
    for (const support::EncodingCase& c : cases) {
        const std::vector<std::string> chars = characters(c.text);
        for (const bool ansi : {false, true}) {
            const auto system = [&](const std::string& t) { return ansi ? in1252(t) : std::optional(t); };
            const SearchText text{c.text, system(c.text)};
            for (const std::size_t block : {c.content.size() + 1, std::size_t{1}}) {
                if (!found(text, c.content, block))
                    continue;
                for (std::size_t from = 0; from < chars.size(); ++from) {
                    std::string part;
                    for (std::size_t to = from; to < chars.size(); ++to) {
                        part += chars[to];
                        const SearchText earlier{part, system(part)};
                        ASSERT_TRUE(narrows(earlier, text)) << c.name << ": " << part;
                        EXPECT_TRUE(found(earlier, c.content, block))
                            << c.name << (ansi ? " (windows-1252)" : "") << ": \"" << c.text << "\" found, \"" << part
                            << "\" not, in blocks of " << block;
                    }
                }
            }
        }
    }
}
