#pragma once

#include <dirent.h>
#include <string>

namespace platform {

// Lists the entries of one folder whose names end in ".xml" (ASCII, without
// regard to case), hidden ones included, in the order the file system
// delivers them, without descending. Entries that are known not to be
// regular files (folders, FIFOs, sockets, devices, links to those) are
// passed over; a link whose target cannot be examined is delivered, so that
// opening it reports the error.
class DirectorySearch {
public:
    DirectorySearch() = default;
    ~DirectorySearch();
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;

    // folderPrefix is the folder's path ending in '/'. Returns true with the
    // first entry, false when the folder cannot be searched or holds no
    // matching entry (then nothing is held open).
    bool start(const std::string& folderPrefix);
    // Advances to the next entry; false when none is left or reading fails.
    bool next();
    // Raw name bytes of the current entry, without folder.
    const std::string& name() const noexcept { return name_; }
    bool isOpen() const noexcept { return dir_ != nullptr; }
    void close() noexcept;

private:
    bool advance();

    DIR* dir_ = nullptr;
    std::string name_;
};

} // namespace platform
