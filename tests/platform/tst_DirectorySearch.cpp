/*
 * Checks, against real folders on disk, which names DirectorySearch hands out, in what order, and
 * when it counts as open. A test fills a TempDir with files, folders, links or special files,
 * walks it, often through listAll, and compares the names as a list where order matters or as a
 * set where it does not. The calls build on each other: start opens the folder and already stands
 * on the first hit, name reads the current hit, next moves on and returns false at the end.
 */
#include "platform/DirectorySearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using platform::DirectorySearch;

namespace {

// Owns a fresh folder under /tmp for the length of a test and removes it with its content. Copying
// is off, since two owners would delete the same folder.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp writes the unique letters over the six X in place, so it needs a writable
        // buffer, not a literal.
        std::string templ = "/tmp/such_dir_XXXXXX";
        if (::mkdtemp(templ.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = templ;
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string at(const std::string& name) const { return path_ + "/" + name; }
    std::string prefix() const { return path_ + "/"; }
    void file(const std::string& name) const { std::ofstream(at(name)) << "<a/>\n"; }
    void folder(const std::string& name) const { ASSERT_EQ(::mkdir(at(name).c_str(), 0755), 0) << name; }
    // The target is stored as plain text and need not exist; a relative one is resolved from the
    // link's own folder.
    void link(const std::string& target, const std::string& name) const
    {
        ASSERT_EQ(::symlink(target.c_str(), at(name).c_str()), 0) << name;
    }

private:
    std::string path_;
};

// A successful start already stands on the first hit, so name is read before next; a false from
// start gives an empty list.
std::vector<std::string> listAll(DirectorySearch& search, const std::string& prefix)
{
    std::vector<std::string> names;
    for (bool more = search.start(prefix); more; more = search.next())
        names.push_back(search.name());
    return names;
}

std::vector<std::string> listAll(const std::string& prefix)
{
    DirectorySearch search;
    return listAll(search, prefix);
}

// Drops the order and swallows duplicates, so a test that must notice a repeated name compares the
// sizes too.
std::set<std::string> asSet(const std::vector<std::string>& names)
{
    return {names.begin(), names.end()};
}

TEST(DirectorySearch, EmptyFolder)
{
    TempDir dir;
    DirectorySearch search;
    EXPECT_FALSE(search.start(dir.prefix()));
    EXPECT_FALSE(search.isOpen());
}

TEST(DirectorySearch, FolderWithoutXml)
{
    TempDir dir;
    dir.file("a.txt");
    dir.file("xml");
    DirectorySearch search;
    EXPECT_FALSE(search.start(dir.prefix()));
    EXPECT_FALSE(search.isOpen());
}

TEST(DirectorySearch, MissingFolder)
{
    TempDir dir;
    DirectorySearch search;
    EXPECT_FALSE(search.start(dir.prefix() + "missing/"));
    EXPECT_FALSE(search.isOpen());
}

TEST(DirectorySearch, PrefixNamingAFile)
{
    TempDir dir;
    dir.file("a.xml");
    DirectorySearch search;
    EXPECT_FALSE(search.start(dir.at("a.xml") + "/"));
}

// name becomes the ending of the test's name, where gtest wants letters, digits and underscores;
// the file name with its dots and spaces therefore stands apart.
struct NameCase {
    const char* name;
    std::string fileName;
    bool listed;
};

class NameRule : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameRule, SuffixWithoutRegardToCase)
{
    const NameCase& c = GetParam();
    TempDir dir;
    dir.file(c.fileName);
    const std::vector<std::string> expected = c.listed ? std::vector<std::string>{c.fileName}
                                                       : std::vector<std::string>{};
    EXPECT_EQ(listAll(dir.prefix()), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, NameRule,
                         ::testing::Values(NameCase{"Lower", "a.xml", true},
                                           NameCase{"Upper", "A.XML", true},
                                           NameCase{"Mixed", "b.XmL", true},
                                           NameCase{"SuffixOnly", ".xml", true},
                                           NameCase{"Hidden", ".hidden.xml", true},
                                           NameCase{"InnerDots", "a.b.c.xml", true},
                                           NameCase{"Spaces", "mit Leerzeichen .xml", true},
                                           NameCase{"NoDot", "xml", false},
                                           NameCase{"NoDotLonger", "axml", false},
                                           NameCase{"Backup", "a.xml.bak", false},
                                           NameCase{"LongerSuffix", "a.xmlx", false},
                                           NameCase{"OtherSuffix", "a.xsl", false},
                                           NameCase{"TrailingSpace", "a.xml ", false}),
                         [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.name; });

TEST(DirectorySearch, DeliveryOrderWithoutDuplicates)
{
    TempDir dir;
    std::set<std::string> expected;
    for (int i = 0; i < 60; ++i) {
        // 61 is prime, so i * 37 modulo 61 gives 60 different numbers in scattered order: 0, 37,
        // 13, 50 and so on, with .XML for every third i. The files are thus created neither sorted
        // nor with one spelling of the suffix.
        const std::string name = "f" + std::to_string((i * 37) % 61) + (i % 3 == 0 ? ".XML" : ".xml");
        dir.file(name);
        dir.file("f" + std::to_string(i) + ".txt");
        expected.insert(name);
    }
    const std::vector<std::string> names = listAll(dir.prefix());
    EXPECT_EQ(asSet(names), expected);
    EXPECT_EQ(names.size(), expected.size()) << "a name came twice";

    // The order is the folder's own, as readdir hands it out.
    std::vector<std::string> raw;
    DIR* d = ::opendir(dir.prefix().c_str());
    ASSERT_NE(d, nullptr);
    while (const dirent* e = ::readdir(d)) {
        // Passes over the text files and the entries . and .., so that the order is what the
        // comparison below tests.
        if (expected.count(e->d_name) != 0)
            raw.emplace_back(e->d_name);
    }
    ::closedir(d);
    EXPECT_EQ(names, raw);
}

TEST(DirectorySearch, PassesOverWhatIsNoRegularFile)
{
    TempDir dir;
    dir.file("plain.xml");
    dir.folder("folder.xml");
    dir.folder("sub");
    dir.file("sub/inner.xml");
    ASSERT_EQ(::mkfifo(dir.at("pipe.xml").c_str(), 0644), 0);

    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = dir.at("socket.xml");
    // sun_path is a small fixed array; strictly less leaves room for the closing zero, which the
    // zeroed addr supplies.
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::copy(sockPath.begin(), sockPath.end(), addr.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);

    dir.link(dir.at("sub"), "folderlink.xml");
    dir.link("pipe.xml", "pipelink.xml");
    dir.link("plain.xml", "filelink.xml");
    dir.link(dir.at("nowhere.xml"), "broken.xml");
    dir.link("loop.xml", "loop.xml");
    dir.link("ping.xml", "pong.xml");
    dir.link("pong.xml", "ping.xml");

    // Besides the regular file and the link to it, links that cannot be followed are expected too:
    // one has no target, the others run in circles. Links that do reach a folder or a pipe are
    // left out like their targets.
    const std::set<std::string> expected = {"plain.xml", "filelink.xml", "broken.xml",
                                            "loop.xml",  "ping.xml",     "pong.xml"};
    const std::vector<std::string> names = listAll(dir.prefix());
    ::close(sock);
    EXPECT_EQ(asSet(names), expected);
    EXPECT_EQ(names.size(), expected.size());
}

TEST(DirectorySearch, RawNameBytes)
{
    TempDir dir;
    // Names are bytes, not text: the first is no valid UTF-8, others hold a line break, a tab or a
    // carriage return. The literal is split before e.xml because the hex escape would otherwise
    // take the e as one more digit.
    const std::vector<std::string> odd = {"\xff\xfe.xml", "Zeilen\numbruch.xml", "gr\xc3\xbc\xc3\x9f" "e.xml",
                                          "tab\tund\rcr.XML"};
    for (const std::string& name : odd)
        dir.file(name);
    EXPECT_EQ(asSet(listAll(dir.prefix())), asSet(odd));
}

TEST(DirectorySearch, CloseIsIdempotent)
{
    TempDir dir;
    dir.file("a.xml");
    // A second hit keeps the search in the middle of the folder when it is closed.
    dir.file("b.xml");
    DirectorySearch search;
    ASSERT_TRUE(search.start(dir.prefix()));
    EXPECT_TRUE(search.isOpen());
    search.close();
    EXPECT_FALSE(search.isOpen());
    search.close();
    EXPECT_FALSE(search.isOpen());
    EXPECT_FALSE(search.next());
}

TEST(DirectorySearch, StartsOverInAnotherFolder)
{
    TempDir first;
    TempDir second;
    first.file("one.xml");
    first.file("two.xml");
    second.file("three.xml");
    DirectorySearch search;
    // Leaves one name still to come; the next start must drop it, and the one after must list this
    // folder from its beginning again.
    ASSERT_TRUE(search.start(first.prefix()));
    EXPECT_EQ(listAll(search, second.prefix()), std::vector<std::string>{"three.xml"});
    EXPECT_EQ(asSet(listAll(search, first.prefix())), (std::set<std::string>{"one.xml", "two.xml"}));
}

TEST(DirectorySearch, EndOfListing)
{
    TempDir dir;
    dir.file("only.xml");
    DirectorySearch search;
    ASSERT_TRUE(search.start(dir.prefix()));
    EXPECT_EQ(search.name(), "only.xml");
    EXPECT_FALSE(search.next());
    EXPECT_FALSE(search.next());
}

} // namespace
