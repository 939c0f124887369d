// The feed of a folder's files, through the ring and through plain calls:
// every file's bytes in name order, whatever was opened ahead; entries
// that are no files passed over; errors told at their entry; nothing left
// open. Faults that need a misbehaving file system come from faultfs.

#include "platform/DirectorySearch.h"
#include "platform/ScopedRestore.h"
#include "platform/SysCalls.h"
#include "search/feed/FileFeed.h"
#include "search/feed/ListedEntries.h"
#include "search/text/TextSearch.h"
#include "support/CallsOverride.h"
#include "support/CoreFixtures.h"
#include "support/Descriptors.h"
#include "support/EncodingCases.h"
#include "support/FaultFsMount.h"
#include "support/FeedReading.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using search::FileFeed;
using Backend = FileFeed::Backend;
using Step = FileFeed::Step;
using support::expectInOutError;
using support::FileFeedOn;
using support::nameOrder;
using support::randomBytes;
using support::readFile;
using support::TempFolder;
using support::waitFor;

namespace {

// What the feed gave for one entry.
struct Got {
    std::string name;
    std::string bytes;
    bool skipped = false;
};

// Every entry from the one the feed stands on.
std::vector<Got> readEntries(FileFeed& feed)
{
    std::vector<Got> got;
    do {
        Got entry{feed.name(), {}, false};
        entry.skipped = readFile(feed, entry.bytes) == Step::Skip;
        while (feed.finish() == Step::Wait)
            waitFor(feed);
        got.push_back(entry);
    } while (feed.next());
    return got;
}

std::vector<Got> readAllEntries(FileFeed& feed, const std::string& folder)
{
    return feed.start(folder + "/") ? readEntries(feed) : std::vector<Got>{};
}

// Lets what feeds left behind end, until done() holds; a bound on the
// rounds, not a time to meet.
template <typename Done>
void reapUntil(Done done)
{
    for (int round = 0; round < 2000 && !done(); ++round) {
        FileFeed::reapBackground();
        pollfd watch{FileFeed::backgroundFd(), POLLIN, 0};
        if (watch.fd >= 0)
            ::poll(&watch, 1, 10);
    }
}

// Until the descriptors are back to count.
int reapUntil(int count)
{
    reapUntil([&] { return support::openFiles() == count; });
    return support::openFiles();
}

// The current file's first bytes, appended to bytes, once they have come.
Step firstBytes(FileFeed& feed, std::string& bytes)
{
    std::string_view chunk;
    Step step = feed.read(chunk);
    while (step == Step::Wait) {
        waitFor(feed);
        step = feed.read(chunk);
    }
    if (step == Step::Bytes)
        bytes.append(chunk);
    return step;
}

TEST_P(FileFeedOn, EveryFileWholeInNameOrder)
{
    TempFolder dir;
    std::map<std::string, std::string> contents{
        {"leer.xml", ""},
        {"klein.xml", "<a>klein</a>\n"},
        // Around the end of the first read, and of the first block after it.
        {"erster.xml", randomBytes(16 * 1024)},
        {"erster1.xml", randomBytes(16 * 1024 + 1)},
        {"zweiter.xml", randomBytes((16 + 256) * 1024)},
        {"block.xml", randomBytes(64 * 1024)},
        {"block1.xml", randomBytes(64 * 1024 + 1)},
        {"gross.xml", randomBytes(700 * 1024)},
        {"sehrgross.xml", randomBytes(3 * 1024 * 1024 + 17)},
    };
    for (int i = 0; i < 60; ++i)
        contents["f" + std::to_string(i) + ".xml"] = "<n>" + std::to_string(i) + "</n>";
    for (const auto& [name, content] : contents)
        dir.file(name, content);

    FileFeed feed;
    ASSERT_EQ(feed.backend(), GetParam());
    const std::vector<Got> got = readAllEntries(feed, dir.path());
    const std::vector<std::string> order = nameOrder(dir.path());
    ASSERT_EQ(got.size(), order.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].name, order[i]);
        EXPECT_FALSE(got[i].skipped) << got[i].name;
        EXPECT_TRUE(got[i].bytes == contents[got[i].name]) << got[i].name << ": " << got[i].bytes.size() << " bytes";
    }
}

// A file that grows after it was opened is read to its new end.
TEST_P(FileFeedOn, GrowingFileIsReadToItsEnd)
{
    TempFolder dir;
    const std::string path = dir.file("a.xml", randomBytes(100 * 1024));
    FileFeed feed;
    ASSERT_TRUE(feed.start(dir.prefix()));
    std::string bytes;
    ASSERT_EQ(firstBytes(feed, bytes), Step::Bytes);
    const std::string more = randomBytes(300 * 1024);
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, more.data(), more.size()), static_cast<ssize_t>(more.size()));
        ::close(fd);
    }
    EXPECT_EQ(readFile(feed, bytes), Step::End);
    EXPECT_EQ(bytes.size(), 100 * 1024 + more.size());
}

// A file cut short while its next block is being read: what is handed on
// is the file's bytes in order, without a gap, to an end.
TEST_P(FileFeedOn, ShrinkingFileGivesItsBytesInOrder)
{
    TempFolder dir;
    const std::string content = randomBytes(2 * 1024 * 1024);
    const std::string path = dir.file("a.xml", content);
    FileFeed feed;
    ASSERT_TRUE(feed.start(dir.prefix()));
    std::string bytes;
    ASSERT_EQ(firstBytes(feed, bytes), Step::Bytes);
    ASSERT_EQ(::truncate(path.c_str(), 100 * 1024), 0);
    EXPECT_EQ(readFile(feed, bytes), Step::End);
    EXPECT_GE(bytes.size(), 100u * 1024);
    // A read that runs while the file is cut may see the cut pages as
    // zeros (so may any reader whose file another process cuts); anything
    // else must be the file's own byte at its place.
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        wrong += bytes[i] != content[i] && bytes[i] != 0;
    EXPECT_EQ(wrong, 0u) << bytes.size() << " bytes";
}

// Entries put in place of a listed file before it is opened: passed over,
// never an error, and none of their bytes are taken for the file's. A FIFO
// that a writer holds open has no end: it must not hold the feed either.
TEST_P(FileFeedOn, ReplacedAfterListingIsPassedOver)
{
    for (const std::string kind : {"folder", "fifo", "fifo with a writer", "socket", "link to folder", "link to fifo",
                                   "link to fifo with a writer"}) {
        TempFolder dir;
        dir.file("a.xml", "<a/>");
        dir.file("b.xml", "<b/>");
        dir.file("c.xml", "<c/>");
        const std::string replaced = dir.at("b.xml");
        int writer = -1;
        const auto replace = [&] {
            ::unlink(replaced.c_str());
            if (kind == "folder") {
                ::mkdir(replaced.c_str(), 0700);
            } else if (kind.starts_with("fifo")) {
                ::mkfifo(replaced.c_str(), 0600);
            } else if (kind == "socket") {
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::strncpy(address.sun_path, replaced.c_str(), sizeof address.sun_path - 1);
                const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
                ::close(fd);
            } else if (kind == "link to folder") {
                std::ignore = ::symlink("/", replaced.c_str());
            } else {
                ::mkfifo((replaced + ".fifo").c_str(), 0600);
                std::ignore = ::symlink((replaced + ".fifo").c_str(), replaced.c_str());
            }
            // Read and write, so that the open waits for no reader.
            if (kind.ends_with("with a writer"))
                writer = ::open(replaced.c_str(), O_RDWR | O_CLOEXEC);
        };
        // The ring opens at its first pump, after start(); plain calls open
        // ahead within start(), so there the replacement comes at the open.
        static std::string target;
        static std::function<void()> atOpen;
        target = replaced;
        atOpen = replace;
        support::CallsOverride restore;
        if (GetParam() == Backend::Sync) {
            platform::sys::calls().openAt = [](int folder, const char* name, int flags) {
                if (atOpen && support::openedPath(folder, name) == target)
                    std::exchange(atOpen, {})();
                return platform::sys::realCalls().openAt(folder, name, flags);
            };
        }
        FileFeed feed;
        ASSERT_TRUE(feed.start(dir.prefix())) << kind;
        if (atOpen)
            std::exchange(atOpen, {})();
        const std::vector<Got> entries = readEntries(feed);
        EXPECT_EQ(entries.size(), 3u) << kind;
        for (const Got& got : entries) {
            if (got.name == "b.xml")
                EXPECT_TRUE(got.bytes.empty()) << kind;
            else
                EXPECT_FALSE(got.skipped) << kind << " " << got.name;
        }
        if (kind.ends_with("with a writer")) {
            // Nothing waits on the FIFO any more while its writer lives.
            reapUntil([] { return FileFeed::nothingLeftBehind(); });
            EXPECT_TRUE(FileFeed::nothingLeftBehind()) << kind;
            EXPECT_GE(writer, 0);
            ::close(writer);
        }
    }
}

// A failing open is told when the run gets to its entry, not before.
TEST_P(FileFeedOn, OpenErrorWaitsForItsEntry)
{
    TempFolder dir;
    for (int i = 0; i < 5; ++i)
        dir.file("f" + std::to_string(i) + ".xml", "<a/>");
    const std::vector<std::string> order = nameOrder(dir.path());
    const std::string broken = order[3];
    ASSERT_EQ(::unlink(dir.at(broken).c_str()), 0);
    ASSERT_EQ(::symlink("nirgends", dir.at(broken).c_str()), 0);

    FileFeed feed;
    ASSERT_TRUE(feed.start(dir.prefix()));
    for (int i = 0; i < 3; ++i) {
        std::string bytes;
        EXPECT_EQ(readFile(feed, bytes), Step::End);
        EXPECT_EQ(bytes, "<a/>");
        ASSERT_TRUE(feed.next());
    }
    EXPECT_EQ(feed.name(), broken);
    std::string bytes;
    expectInOutError([&] { readFile(feed, bytes); }, platform::kFileNotFound, "Datei nicht gefunden");
}

// A feed that starts first takes a quarter of its window, not all of it:
// a folder of a hundred large files is shared among the workers from the
// start, instead of one of them holding most of it at the end.
TEST_P(FileFeedOn, SharedListingFirstTakeLeavesTheRest)
{
    TempFolder dir;
    for (int i = 0; i < 100; ++i)
        dir.file("f" + std::to_string(i) + ".xml", "<a/>");
    auto listing = std::make_shared<search::ListedEntries>();
    ASSERT_TRUE(listing->start(dir.prefix()));
    {
        FileFeed first;
        FileFeed second;
        ASSERT_TRUE(first.start(listing));
        ASSERT_TRUE(second.start(listing));
        EXPECT_EQ(second.name(), nameOrder(dir.path()).at(FileFeed::kWindow / 4));
    }
    // What the feeds opened ahead ends before the next test counts files.
    reapUntil([] { return FileFeed::nothingLeftBehind(); });
}

// Whatever a feed had open or in flight is closed once it is gone.
TEST_P(FileFeedOn, NothingLeftOpen)
{
    TempFolder dir;
    for (int i = 0; i < 80; ++i)
        dir.file("f" + std::to_string(i) + ".xml", randomBytes(100 * 1024));
    const int before = support::openFiles();
    {
        FileFeed feed;
        ASSERT_TRUE(feed.start(dir.prefix()));
        std::string bytes;
        readFile(feed, bytes);
        ASSERT_TRUE(feed.next());
        std::string_view chunk;
        while (feed.read(chunk) == Step::Wait)
            waitFor(feed);
        EXPECT_GT(support::openFiles(), before);
    }
    EXPECT_EQ(reapUntil(before), before);
}

// The searcher fed as the reader hands the bytes over, block by block.
bool searchFile(FileFeed& feed, search::TextSearch& search)
{
    search.reset();
    for (;;) {
        std::string_view chunk;
        switch (feed.read(chunk)) {
        case Step::Bytes:
            search.feed(chunk.data(), chunk.size());
            break;
        case Step::Wait:
            waitFor(feed);
            break;
        case Step::End:
            return search.finish();
        case Step::Skip:
        case Step::Known:
            return false;
        }
    }
}

// A text placed so that the reader's blocks end inside its characters.
struct Straddling {
    std::string name;
    std::string text;
    std::string content;
};

std::vector<Straddling> straddlingFiles()
{
    using support::encoded::utf16;
    std::vector<Straddling> files;
    // Where the ring's first reads and the blocks after them end, and the
    // plain reader's blocks.
    for (const std::size_t boundary : {16384, 32768, 262144, 278528, 294912}) {
        for (std::size_t shift = 0; shift < 8; ++shift) {
            const std::string at = std::to_string(boundary) + "_" + std::to_string(shift);
            // UTF-8: two- and four-byte characters.
            std::string utf8 = "<?xml version=\"1.0\"?>\n";
            utf8 += std::string(boundary - 4 + shift - utf8.size() - 1, 'x') + "\n";
            files.push_back({"utf8_" + at + ".xml", "Grüße 😀", utf8 + "Grüße 😀\n"});
            // Shift_JIS: two bytes a character.
            std::string sjis = support::encoded::declared("Shift_JIS", "");
            sjis += std::string(boundary - 4 + shift - sjis.size() - 1, 'x') + "\n";
            files.push_back({"sjis_" + at + ".xml", "日本語", sjis + "\x93\xfa\x96{\x8c\xea\n"});
            // UTF-16: units at even offsets, a surrogate pair among them.
            if (shift % 2 == 0) {
                const std::size_t units = (boundary - 4 + shift) / 2 - 2;
                files.push_back(
                    {"utf16_" + at + ".xml", "ße 😀", utf16(std::u16string(units, u'x') + u"\nGrüße 😀\n", false, true)});
            }
        }
    }
    return files;
}

// The table of encodings, and texts across the reader's blocks, through
// the reader: what the searcher finds does not depend on how the bytes come.
TEST_P(FileFeedOn, EncodingsThroughTheReader)
{
    TempFolder dir;
    std::map<std::string, std::pair<std::string, bool>> expected; // name: text, listed
    const auto& cases = support::encodingCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string name = "case" + std::to_string(i) + ".xml";
        dir.file(name, cases[i].content);
        expected[name] = {cases[i].text, cases[i].listed};
    }
    for (const Straddling& file : straddlingFiles()) {
        dir.file(file.name, file.content);
        expected[file.name] = {file.text, true};
    }

    FileFeed feed;
    ASSERT_TRUE(feed.start(dir.prefix()));
    std::map<std::string, std::unique_ptr<search::TextSearch>> searches;
    std::size_t seen = 0;
    do {
        const auto& [text, listed] = expected.at(feed.name());
        auto& search = searches[text];
        if (!search)
            search = std::make_unique<search::TextSearch>(search::SearchText{text, text});
        EXPECT_EQ(searchFile(feed, *search), listed) << feed.name() << ": " << text;
        while (feed.finish() == Step::Wait)
            waitFor(feed);
        ++seen;
    } while (feed.next());
    EXPECT_EQ(seen, expected.size());
}

INSTANTIATE_TEST_SUITE_P(Backends, FileFeedOn, ::testing::Values(Backend::Ring, Backend::Sync),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return info.param == Backend::Ring ? "Ring" : "Sync";
                         });

// ---- on a misbehaving file system ----

using FileFeedOnFuse = FileFeedOn;

struct FuseCase {
    const char* name;
    const char* rules;
    // The ring on FUSE, to show how it copes; the program itself reads a
    // share with plain calls, as it must where FUSE ends the ring's reads
    // at a stale size.
    bool ringOnShare = true;
};

class FileFeedFaults : public ::testing::TestWithParam<std::tuple<Backend, FuseCase>> {
protected:
    void SetUp() override
    {
        FileFeed probe;
        if (std::get<0>(GetParam()) == Backend::Ring && probe.backend() != Backend::Ring)
            GTEST_SKIP() << "no usable io_uring here";
    }

    const platform::ScopedRestore<Backend> backend_{FileFeed::preferredBackend(), std::get<0>(GetParam())};
    const platform::ScopedRestore<Backend> shareBackend_{
        FileFeed::shareBackend(), std::get<1>(GetParam()).ringOnShare ? std::get<0>(GetParam()) : Backend::Sync};
};

// Stale sizes, interrupted and would-block calls: every file whole.
TEST_P(FileFeedFaults, EveryFileWhole)
{
    TempFolder dir;
    std::string content;
    for (int i = 0; i < 8000; ++i)
        content += "<zeile nr=\"" + std::to_string(i) + "\">Inhalt</zeile>\n";
    dir.file("a.xml", content);
    dir.file("b.xml", "<b/>\n");
    FAULTFS_MOUNT_OR_SKIP(fs, dir.path(), std::get<1>(GetParam()).rules);
    FileFeed feed;
    for (const Got& got : readAllEntries(feed, fs.mountPoint())) {
        EXPECT_FALSE(got.skipped) << got.name;
        EXPECT_EQ(got.bytes.size(), got.name == "a.xml" ? content.size() : 5u) << got.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileFeedFaults,
    ::testing::Combine(::testing::Values(Backend::Ring, Backend::Sync),
                       ::testing::Values(FuseCase{"StaleSize", "stale-size a.xml 16\n", false},
                                         FuseCase{"StaleSizeForEver", "stale-size a.xml 16 always\n", false},
                                         FuseCase{"InterruptedOpen", "open-error * EINTR 3\n"},
                                         FuseCase{"InterruptedRead", "read-error * EINTR 2\n"},
                                         FuseCase{"InterruptedLaterRead", "read-error a.xml EINTR 2 200000\n"},
                                         FuseCase{"ReadWouldBlock", "read-error * EAGAIN 2\n"},
                                         FuseCase{"SlowReads", "read-delay a.xml 20\n"})),
    [](const ::testing::TestParamInfo<std::tuple<Backend, FuseCase>>& info) {
        return std::string(std::get<0>(info.param) == Backend::Ring ? "Ring" : "Sync") + std::get<1>(info.param).name;
    });

// A listing that fails partway: every entry before it, then the error.
TEST_P(FileFeedOnFuse, ListingErrorAfterItsEntries)
{
    TempFolder dir;
    for (int i = 0; i < 300; ++i)
        dir.file("f" + std::to_string(1000 + i) + ".xml", "<a/>");
    FAULTFS_MOUNT_OR_SKIP(fs, dir.path(), "readdir-error EIO 200\n");
    FileFeed feed;
    int taken = 0;
    expectInOutError(
        [&] {
            ASSERT_TRUE(feed.start(fs.mountPoint() + "/"));
            do {
                std::string bytes;
                readFile(feed, bytes);
                ++taken;
            } while (feed.next());
        },
        EIO, "E/A-Fehler 5");
    EXPECT_EQ(taken, 200);
}

// A stalled open holds back only its own entry: the ring says Wait at once,
// and whatever it opened is closed once the stall is over, also after the
// feed is gone.
TEST_P(FileFeedOnFuse, StalledOpenNeverBlocks)
{
    if (GetParam() != Backend::Ring)
        GTEST_SKIP() << "plain calls block in a stalled open";
    // FUSE stalls the ring here, which is otherwise not used on a share.
    const platform::ScopedRestore ringOnShare(FileFeed::shareBackend(), Backend::Ring);
    TempFolder dir;
    dir.file("a.xml", "<a/>");
    FAULTFS_MOUNT_OR_SKIP(fs, dir.path(), "open-delay a.xml 1500\n");
    const int before = support::openFiles();
    {
        FileFeed feed;
        ASSERT_TRUE(feed.start(fs.mountPoint() + "/"));
        std::string_view chunk;
        EXPECT_EQ(feed.read(chunk), Step::Wait);
        EXPECT_TRUE(fs.waitForLogLine("delay open /a.xml 1500"));
    }
    ASSERT_TRUE(fs.waitForLogLine("open /a.xml ok"));
    EXPECT_EQ(reapUntil(before), before);
}

INSTANTIATE_TEST_SUITE_P(Backends, FileFeedOnFuse, ::testing::Values(Backend::Ring, Backend::Sync),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return info.param == Backend::Ring ? "Ring" : "Sync";
                         });

} // namespace
