#pragma once

// A folder whose path is longer than the kernel takes in one piece
// (PATH_MAX): made and removed one level at a time, relative to the level
// above, as no call can name it by its full path.

#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace support {

class DeepFolder {
public:
    // levels folders of 250 bytes each below base, which must exist.
    DeepFolder(const std::string& base, int levels = 18)
    {
        const std::string name(250, 'd');
        int at = ::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        path_ = base;
        for (int i = 0; i < levels && at >= 0; ++i) {
            const std::string level = name.substr(0, name.size() - 2) + std::to_string(10 + i);
            ::mkdirat(at, level.c_str(), 0755);
            const int next = ::openat(at, level.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            ::close(at);
            at = next;
            names_.push_back(level);
            path_ += '/' + level;
        }
        if (at >= 0)
            ::close(at);
        base_ = base;
    }
    ~DeepFolder() { remove(); }
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;

    const std::string& path() const { return path_; }

    // A file in the deepest folder, written relative to it.
    bool file(const std::string& name, std::string_view content) const
    {
        const int folder = open();
        const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ::close(folder);
        if (fd < 0)
            return false;
        const bool whole = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
        return ::close(fd) == 0 && whole;
    }

    bool folder(const std::string& name) const
    {
        const int at = open();
        const bool made = ::mkdirat(at, name.c_str(), 0755) == 0;
        ::close(at);
        return made;
    }

    // Makes the deepest folder the process's current folder.
    bool enter() const
    {
        const int at = open();
        const bool entered = at >= 0 && ::fchdir(at) == 0;
        ::close(at);
        return entered;
    }

private:
    int open() const
    {
        int at = ::open(base_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        for (const std::string& level : names_) {
            const int next = ::openat(at, level.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            ::close(at);
            at = next;
        }
        return at;
    }

    // From the deepest folder up: its entries, then the folder itself.
    void remove() const
    {
        int at = ::open(base_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        for (std::size_t i = 0; i + 1 < names_.size() && at >= 0; ++i) {
            const int next = ::openat(at, names_[i].c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            ::close(at);
            at = next;
        }
        for (std::size_t depth = names_.size(); depth-- > 0 && at >= 0;) {
            clearFolder(at, names_[depth]);
            ::unlinkat(at, names_[depth].c_str(), AT_REMOVEDIR);
            const int up = ::openat(at, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
            ::close(at);
            at = up;
        }
        if (at >= 0)
            ::close(at);
    }

    // The files and empty folders in one folder (fixtures make no more).
    static void clearFolder(int parent, const std::string& name)
    {
        const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        std::vector<std::string> entries;
        if (DIR* dir = ::fdopendir(::dup(fd))) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string entryName = entry->d_name;
                if (entryName != "." && entryName != "..")
                    entries.push_back(entryName);
            }
            ::closedir(dir);
        }
        for (const std::string& entry : entries) {
            if (::unlinkat(fd, entry.c_str(), 0) != 0)
                ::unlinkat(fd, entry.c_str(), AT_REMOVEDIR);
        }
        ::close(fd);
    }

    std::string base_;
    std::string path_;
    std::vector<std::string> names_;
};

} // namespace support
