#include "platform/FolderWatch.h"
#include "support/CoreFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#ifndef _WIN32
#include "platform/Folders.h"
#include "support/FaultFsMount.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using platform::FolderWatch;
using support::TempFolder;

namespace {

namespace fs = std::filesystem;

// The watch on a folder: on Linux through a descriptor of it, as a listing
// has one for the time it lists.
class Watched {
public:
    explicit Watched(const TempFolder& dir)
    {
#ifdef _WIN32
        started_ = watch_.start(support::native(dir.prefix()), -1);
#else
        const int fd = platform::openFolder(dir.path());
        started_ = watch_.start(dir.prefix(), fd);
        ::close(fd);
#endif
    }

    bool started() const
    {
        return started_;
    }
    FolderWatch& watch()
    {
        return watch_;
    }

    // What the watch tells, gathered until `enough` holds of it: the system
    // may tell it a little later (Windows fills its buffer on its own).
    FolderWatch::News until(const std::function<bool(const FolderWatch::News&)>& enough)
    {
        FolderWatch::News all;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!enough(all) && std::chrono::steady_clock::now() < deadline) {
            FolderWatch::News news = watch_.take();
            all.entries.insert(all.entries.end(), news.entries.begin(), news.entries.end());
            all.anything = all.anything || news.anything;
            all.lost = all.lost || news.lost;
            if (!enough(all))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return all;
    }

private:
    FolderWatch watch_;
    bool started_ = false;
};

bool tells(const FolderWatch::News& news, const std::string& name, bool renamed)
{
    for (const FolderWatch::Change& change : news.entries) {
        if (change.name == support::native(name) && change.renamed == renamed)
            return true;
    }
    return false;
}

void write(const std::string& path, const std::string& content, std::ios::openmode mode = std::ios::trunc)
{
    std::ofstream(fs::u8path(path), std::ios::binary | std::ios::out | mode) << content;
}

struct ChangeCase {
    const char* name;
    std::function<void(const TempFolder&)> change;
    // Told as (name, created, removed or renamed).
    std::vector<std::pair<std::string, bool>> told;
};

class FolderWatchTells : public ::testing::TestWithParam<ChangeCase> {};

std::string changeCaseName(const ::testing::TestParamInfo<ChangeCase>& info)
{
    return info.param.name;
}

} // namespace

// Every kind of change of an entry is told by its name, and whether the
// folder's names changed with it.
TEST_P(FolderWatchTells, TheEntryByName)
{
    TempFolder dir;
    dir.file("da.xml", "<a/>\n");
    Watched watched(dir);
    ASSERT_TRUE(watched.started());
    GetParam().change(dir);
    const FolderWatch::News news = watched.until([&](const FolderWatch::News& got) {
        for (const auto& [name, renamed] : GetParam().told) {
            if (!tells(got, name, renamed))
                return false;
        }
        return true;
    });
    for (const auto& [name, renamed] : GetParam().told)
        EXPECT_TRUE(tells(news, name, renamed)) << name << (renamed ? " created, removed or renamed" : " changed");
    EXPECT_FALSE(news.lost);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FolderWatchTells,
    ::testing::Values(
        ChangeCase{"Written",
                   [](const TempFolder& d) { write(d.at("da.xml"), "<b/>\n", std::ios::app); },
                   {{"da.xml", false}}},
        ChangeCase{"Created", [](const TempFolder& d) { d.file("neu.xml", "<a/>\n"); }, {{"neu.xml", true}}},
        ChangeCase{"Removed", [](const TempFolder& d) { fs::remove(fs::u8path(d.at("da.xml"))); }, {{"da.xml", true}}},
        ChangeCase{"Renamed",
                   [](const TempFolder& d) { fs::rename(fs::u8path(d.at("da.xml")), fs::u8path(d.at("dort.xml"))); },
                   {{"da.xml", true}, {"dort.xml", true}}},
        ChangeCase{"ReplacedByRename",
                   [](const TempFolder& d) {
                       d.file("neu.tmp", "<c/>\n");
                       fs::rename(fs::u8path(d.at("neu.tmp")), fs::u8path(d.at("da.xml")));
                   },
                   {{"da.xml", true}}},
        ChangeCase{"TimeSetBack",
                   [](const TempFolder& d) {
                       fs::last_write_time(fs::u8path(d.at("da.xml")),
                                           fs::last_write_time(fs::u8path(d.at("da.xml"))) - std::chrono::hours(1));
                   },
                   {{"da.xml", false}}}),
    changeCaseName);

#ifndef _WIN32
// A folder removed takes its watch along: what changes from then on cannot
// be told. (Windows keeps a folder whose watch is open until it is closed;
// a folder made anew in its place is told apart by its ID.)
TEST(FolderWatch, EndsWithItsFolder)
{
    auto dir = std::make_unique<TempFolder>();
    Watched watched(*dir);
    ASSERT_TRUE(watched.started());
    dir.reset();
    EXPECT_TRUE(watched.until([](const FolderWatch::News& got) { return got.lost; }).lost);
    EXPECT_FALSE(watched.watch().active());
}

// More changes than the system holds: lost, and told as such.
TEST(FolderWatch, TellsThatChangesWereLost)
{
    TempFolder dir;
    dir.file("eins.tmp", "");
    dir.file("zwei.tmp", "");
    std::ifstream bound("/proc/sys/fs/inotify/max_queued_events");
    long events = 0;
    ASSERT_TRUE(bound >> events);
    Watched watched(dir);
    ASSERT_TRUE(watched.started());
    // Two files in turn: the same event twice in a row counts once.
    const std::string files[] = {dir.at("eins.tmp"), dir.at("zwei.tmp")};
    for (long i = 0; i <= events; ++i)
        ASSERT_EQ(::utimensat(AT_FDCWD, files[i % 2].c_str(), nullptr, 0), 0);
    EXPECT_TRUE(watched.watch().take().anything);
    // And told once: what comes after is told again.
    dir.file("danach.xml", "");
    const FolderWatch::News after = watched.watch().take();
    EXPECT_FALSE(after.anything);
    EXPECT_TRUE(tells(after, "danach.xml", true));
}

// The folder the descriptor names is watched, not the one its path names
// later.
TEST(FolderWatch, WatchesTheFolderListed)
{
    TempFolder dir;
    dir.folder("hier");
    const std::string here = dir.at("hier");
    const int fd = platform::openFolder(here);
    ASSERT_GE(fd, 0);
    FolderWatch watch;
    ASSERT_TRUE(watch.start(here + "/", fd));
    ASSERT_EQ(::rename(here.c_str(), dir.at("weg").c_str()), 0);
    dir.folder("hier");
    dir.file("hier/neu.xml", "");
    dir.file("weg/alt.xml", "");
    const FolderWatch::News news = watch.take();
    EXPECT_TRUE(tells(news, "alt.xml", true));
    EXPECT_FALSE(tells(news, "neu.xml", true));
    // Moved away, the folder no longer is the one its path names.
    EXPECT_TRUE(news.lost);
    ::close(fd);
}

// On FUSE changes come from the file system's own process, which no watch
// sees: none is set.
TEST(FolderWatch, NoneOnFuse)
{
    TempFolder source;
    FAULTFS_MOUNT_OR_SKIP(mount, source.path(), "");
    const int fd = platform::openFolder(mount.mountPoint());
    ASSERT_GE(fd, 0);
    FolderWatch watch;
    EXPECT_FALSE(watch.start(mount.mountPoint() + "/", fd));
    EXPECT_FALSE(watch.active());
    ::close(fd);
}
#endif
