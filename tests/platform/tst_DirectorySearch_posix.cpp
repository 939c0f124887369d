/*
 * Checks the listing where POSIX systems differ: the order readdir gives, pipes, sockets and
 * symbolic links, names of arbitrary bytes, and errors of the file system. The shared name rule
 * gets two more cases here. The last two tests run on a faultfs mount and separate a folder that
 * cannot be opened, which counts as empty, from a listing that breaks off, which throws.
 */
#include "platform/DirectorySearch.h"
#include "support/CoreFixtures.h"
#include "support/DirectoryCases.h"
#include "support/FaultFsMount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using platform::DirectorySearch;
using support::asSet;
using support::expectInOutError;
using support::listAll;
using support::NameCase;
using support::NameRule;
using support::TempFolder;

namespace {

void xmlFile(const TempFolder& dir, const std::string& name)
{
    dir.file(name, "<a/>\n");
}

// The target is stored as written and need not exist; a relative one is resolved from the link's
// own folder. A failed assertion leaves only this helper, and the calling test runs on.
void link(const TempFolder& dir, const std::string& target, const std::string& name)
{
    ASSERT_EQ(::symlink(target.c_str(), dir.at(name).c_str()), 0) << name;
}

// Names Windows would not keep as written or would also match by short name.
INSTANTIATE_TEST_SUITE_P(Posix, NameRule,
                         ::testing::Values(NameCase{"LongerSuffix", "a.xmlx", false},
                                           NameCase{"TrailingSpace", "a.xml ", false}),
                         support::nameCaseName);

TEST(DirectorySearch, DeliveryOrderIsTheFoldersOwn)
{
    TempFolder dir;
    const std::set<std::string> expected = support::mixedFolder(dir);
    const std::vector<std::string> names = listAll(dir.prefix());

    // The order is the folder's own, as readdir hands it out.
    std::vector<std::string> raw;
    DIR* d = ::opendir(dir.prefix().c_str());
    ASSERT_NE(d, nullptr);
    while (const dirent* e = ::readdir(d)) {
        // readdir also hands out "." and ".." and the entries that do not match; they are dropped
        // so that the two lists can be compared position by position.
        if (expected.count(e->d_name) != 0)
            raw.emplace_back(e->d_name);
    }
    ::closedir(d);
    EXPECT_EQ(names, raw);
}

TEST(DirectorySearch, PassesOverWhatIsNoRegularFile)
{
    TempFolder dir;
    xmlFile(dir, "plain.xml");
    dir.folder("folder.xml");
    dir.folder("sub");
    xmlFile(dir, "sub/inner.xml");
    // Opening a pipe for reading can wait for a writer without end, so it must not be delivered
    // for its name alone.
    ASSERT_EQ(::mkfifo(dir.at("pipe.xml").c_str(), 0644), 0);

    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = dir.at("socket.xml");
    // Strictly less leaves room for the closing zero, which the zeroed address already holds. The
    // bind below is what creates the entry socket.xml.
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::copy(sockPath.begin(), sockPath.end(), addr.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);

    // The first two links lead to a folder and a pipe and are left out. The others lead to a
    // regular file, to nothing or in a circle, and are listed: a link that cannot be resolved is
    // not silently dropped.
    link(dir, dir.at("sub"), "folderlink.xml");
    link(dir, "pipe.xml", "pipelink.xml");
    link(dir, "plain.xml", "filelink.xml");
    link(dir, dir.at("nowhere.xml"), "broken.xml");
    link(dir, "loop.xml", "loop.xml");
    link(dir, "ping.xml", "pong.xml");
    link(dir, "pong.xml", "ping.xml");

    const std::set<std::string> expected = {"plain.xml", "filelink.xml", "broken.xml",
                                            "loop.xml",  "ping.xml",     "pong.xml"};
    const std::vector<std::string> names = listAll(dir.prefix());
    ::close(sock);
    EXPECT_EQ(asSet(names), expected);
    EXPECT_EQ(names.size(), expected.size());
}

TEST(DirectorySearch, RawNameBytes)
{
    TempFolder dir;
    // The first name is not valid UTF-8 and others hold control characters; all must come back
    // byte for byte.
    const std::vector<std::string> odd = {"\xff\xfe.xml", "Zeilen\numbruch.xml",
                                          "gr\xc3\xbc\xc3\x9f"
                                          "e.xml",
                                          "tab\tund\rcr.XML"};
    for (const std::string& name : odd)
        xmlFile(dir, name);
    EXPECT_EQ(asSet(listAll(dir.prefix())), asSet(odd));
}

// ---- On a file system that misbehaves as network and FUSE file systems
// do, made by faultfs (a FUSE mirror with fault rules) ----

// A listing that fails partway must not pass for a complete one.
TEST(DirectorySearchOnFaultFs, ListingThatFailsPartwayThrows)
{
    TempFolder dir;
    for (int i = 0; i < 300; ++i)
        dir.file("f" + std::to_string(1000 + i) + ".xml", "<a/>");
    FAULTFS_MOUNT_OR_SKIP(fs, dir.path(), "readdir-error EIO 200\n");
    DirectorySearch search;
    int listed = 0;
    expectInOutError(
        [&] {
            // Returning here ends the lambda without an exception, so a start that finds nothing
            // does not pass as the expected error.
            if (!search.start(fs.mountPoint() + "/"))
                return;
            // Counts before moving on, because start has already delivered the first name. For 200
            // names, start and 199 calls of next succeed, and the following call throws with 100
            // files still unlisted.
            do
                ++listed;
            while (search.next());
        },
        EIO, "E/A-Fehler 5");
    EXPECT_EQ(listed, 200);
}

// A folder that cannot be opened at all is no error: it holds nothing to search.
TEST(DirectorySearchOnFaultFs, FolderThatCannotBeOpenedIsNoError)
{
    TempFolder dir;
    dir.file("a.xml", "<a/>");
    FAULTFS_MOUNT_OR_SKIP(fs, dir.path(), "opendir-error / EIO always\n");
    DirectorySearch search;
    // The same EIO as in the test above, but met before any name was delivered: start answers
    // false and does not throw.
    EXPECT_FALSE(search.start(fs.mountPoint() + "/"));
    EXPECT_FALSE(search.isOpen());
}

} // namespace
