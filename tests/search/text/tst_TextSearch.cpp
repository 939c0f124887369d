// The search text found in one file after another, whatever each left
// behind, and a text that can never match.

#include "search/text/Encodings.h"
#include "search/text/TextSearch.h"
#include "support/EncodingCases.h"
#include "support/SystemText.h"
#include "support/TextFeeds.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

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

TEST(TextSearch, TextThatCannotMatch)
{
    for (const std::string& text : {""s, "a\nb"s, "a\rb"s, "a\x1a"s}) {
        TextSearch search(support::systemSearchText(text));
        EXPECT_FALSE(search.canMatch()) << text;
        EXPECT_FALSE(searchInBlocks(search, "a\nb\ra\x1a", 0)) << text;
    }
}

} // namespace
