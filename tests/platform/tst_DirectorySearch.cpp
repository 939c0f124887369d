/*
 * Checks which entries of a folder a search delivers and what state it is in before, during and
 * after a listing. Each test builds its own temporary folder and either drives DirectorySearch by
 * hand or collects the names with listAll. A start that returns true already stands on the first
 * match, and next moves on from there. A start that finds nothing returns false and leaves the
 * search closed.
 */
#include "platform/DirectorySearch.h"
#include "support/CoreFixtures.h"
#include "support/DirectoryCases.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using platform::DirectorySearch;
using support::asSet;
using support::listAll;
using support::NameCase;
using support::NameRule;
using support::native;
using support::TempFolder;

namespace {

// Writes the same small content under whatever name is given, a.txt included; these tests look at
// names, not at content.
void xmlFile(const TempFolder& dir, const std::string& name)
{
    dir.file(name, "<a/>\n");
}

TEST(DirectorySearch, EmptyFolder)
{
    TempFolder dir;
    DirectorySearch search;
    EXPECT_FALSE(search.start(native(dir.prefix())));
    EXPECT_FALSE(search.isOpen());
}

TEST(DirectorySearch, FolderWithoutXml)
{
    TempFolder dir;
    xmlFile(dir, "a.txt");
    // Without the dot this is no suffix match, though the name ends in the right letters.
    xmlFile(dir, "xml");
    DirectorySearch search;
    EXPECT_FALSE(search.start(native(dir.prefix())));
    EXPECT_FALSE(search.isOpen());
}

TEST(DirectorySearch, MissingFolder)
{
    TempFolder dir;
    DirectorySearch search;
    EXPECT_FALSE(search.start(native(dir.at("missing") + "/")));
    EXPECT_FALSE(search.isOpen());
}

TEST(DirectorySearch, PrefixNamingAFile)
{
    TempFolder dir;
    xmlFile(dir, "a.xml");
    DirectorySearch search;
    // The path exists but is no folder; that gives false like a missing one, not an exception.
    EXPECT_FALSE(search.start(native(dir.at("a.xml") + "/")));
}

TEST(DirectorySearch, FolderOfXmlNameIsPassedOver)
{
    TempFolder dir;
    xmlFile(dir, "plain.xml");
    dir.folder("folder.xml");
    dir.folder("sub");
    xmlFile(dir, "sub/inner.xml");
    // Comparing the whole list also shows that the search does not descend: sub/inner.xml would
    // match by name.
    EXPECT_EQ(listAll(dir.prefix()), std::vector<std::string>{"plain.xml"});
}

TEST(DirectorySearch, OnlyFoldersOfXmlName)
{
    TempFolder dir;
    dir.folder("a.xml");
    dir.folder("b.xml");
    DirectorySearch search;
    // Two folders in a row, so start has to pass over more than one entry and still report that
    // nothing is left.
    EXPECT_FALSE(search.start(native(dir.prefix())));
    EXPECT_FALSE(search.isOpen());
}

// The folder holds just the one file of the case, so the listing is either that name, spelled as
// it was created, or empty.
TEST_P(NameRule, SuffixWithoutRegardToCase)
{
    const NameCase& c = GetParam();
    TempFolder dir;
    xmlFile(dir, c.fileName);
    const std::vector<std::string> expected =
        c.listed ? std::vector<std::string>{c.fileName} : std::vector<std::string>{};
    EXPECT_EQ(listAll(dir.prefix()), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, NameRule,
                         ::testing::Values(NameCase{"Lower", "a.xml", true}, NameCase{"Upper", "A.XML", true},
                                           NameCase{"Mixed", "b.XmL", true}, NameCase{"SuffixOnly", ".xml", true},
                                           NameCase{"Hidden", ".hidden.xml", true},
                                           NameCase{"InnerDots", "a.b.c.xml", true},
                                           NameCase{"Spaces", "mit Leerzeichen .xml", true},
                                           NameCase{"NoDot", "xml", false}, NameCase{"NoDotLonger", "axml", false},
                                           NameCase{"Backup", "a.xml.bak", false},
                                           NameCase{"OtherSuffix", "a.xsl", false}),
                         support::nameCaseName);

TEST(DirectorySearch, DeliversEachMatchOnce)
{
    TempFolder dir;
    const std::set<std::string> expected = support::mixedFolder(dir);
    const std::vector<std::string> names = listAll(dir.prefix());
    EXPECT_EQ(asSet(names), expected);
    // A set swallows repeats: a, a, b equals the expected a, b as a set, but 3 names against 2
    // gives the repeat away.
    EXPECT_EQ(names.size(), expected.size()) << "a name came twice";
}

TEST(DirectorySearch, CloseIsIdempotent)
{
    TempFolder dir;
    xmlFile(dir, "a.xml");
    xmlFile(dir, "b.xml");
    DirectorySearch search;
    // With two matches one is still to come when the search is closed, so the false from next
    // below is due to the close and not to the end of the listing.
    ASSERT_TRUE(search.start(native(dir.prefix())));
    EXPECT_TRUE(search.isOpen());
    search.close();
    EXPECT_FALSE(search.isOpen());
    search.close();
    EXPECT_FALSE(search.isOpen());
    EXPECT_FALSE(search.next());
}

TEST(DirectorySearch, StartsOverInAnotherFolder)
{
    TempFolder first;
    TempFolder second;
    xmlFile(first, "one.xml");
    xmlFile(first, "two.xml");
    xmlFile(second, "three.xml");
    DirectorySearch search;
    // Leaves the search in the middle of the first folder. The second listing must not bring along
    // the name still outstanding there, and going back must deliver both names again from the
    // beginning.
    ASSERT_TRUE(search.start(native(first.prefix())));
    EXPECT_EQ(listAll(search, second.prefix()), std::vector<std::string>{"three.xml"});
    EXPECT_EQ(asSet(listAll(search, first.prefix())), (std::set<std::string>{"one.xml", "two.xml"}));
}

TEST(DirectorySearch, EndOfListing)
{
    TempFolder dir;
    xmlFile(dir, "only.xml");
    DirectorySearch search;
    ASSERT_TRUE(search.start(native(dir.prefix())));
    EXPECT_EQ(search.name(), native("only.xml"));
    EXPECT_FALSE(search.next());
    // Asked again past the end, the search keeps saying false.
    EXPECT_FALSE(search.next());
}

} // namespace
