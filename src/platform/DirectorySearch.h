#pragma once

#include "platform/NativeString.h"

#include <memory>

namespace platform {

// Lists the entries of one folder whose names end in ".xml", hidden ones
// included, in the order the file system delivers them, without descending.
// Linux: the suffix is compared in ASCII without regard to case; entries
// that are known not to be regular files (folders, FIFOs, sockets, devices,
// links to those) are passed over; a link whose target cannot be examined is
// delivered, so that opening it reports the error.
// Windows: the system matches "*.xml" (without regard to case, and against
// the 8.3 short name too where the volume keeps one); entries of every
// attribute are delivered except folders; the folder is listed through its
// extended path (extendedPath), so that it may be of any length.
class DirectorySearch {
public:
    DirectorySearch();
    ~DirectorySearch();
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;

    // Whether an entry of this name may be listed. Linux: its suffix;
    // Windows: any, since the system also matches short (8.3) names.
    static bool listsName(const NativeString& name);

    // folderPrefix is the folder's path ending in its separator ('/' or
    // '\\'), of any length. Returns true with the first entry, false when the
    // folder cannot be searched or holds no matching entry (then nothing is
    // held open). An empty prefix names no folder.
    bool start(const NativeString& folderPrefix);
    // Advances to the next entry; false when none is left. Reading the
    // folder's entries that fails once the listing has begun throws
    // EInOutError (also from start()): the listing would be incomplete.
    bool next();
    // The current entry's name as the system holds it (raw bytes on Linux,
    // UTF-16 on Windows), without folder.
    const NativeString& name() const noexcept { return name_; }
    // Linux: the listing itself says the current entry is a regular file
    // (not a link, not of a kind it does not tell). Windows: always.
    bool knownRegular() const noexcept { return knownRegular_; }
    // The prefix the listing was started with.
    const NativeString& folderPrefix() const noexcept { return prefix_; }
    // Linux: the descriptor of the listed folder, so that its entries are
    // opened relative to the folder that was listed, without a path lookup
    // from the root for each one; -1 when nothing is listed.
    // Windows: always -1, entries are opened by their full path.
    int folderDescriptor() const noexcept;
    // Whether every operation on the folder's files is a round trip: a share
    // (Linux: a network file system or FUSE, by its type; Windows: a network
    // drive or a UNC path). False when nothing is listed.
    bool onShare() const noexcept;
    bool isOpen() const noexcept { return listing_ != nullptr; }
    void close() noexcept;

private:
    // The open folder, per system: a DIR* on Linux, a find handle on Windows.
    struct Listing;
    struct ListingDeleter {
        void operator()(Listing* listing) const noexcept;
    };

    // Per system: opens the listing of folderPrefix, null when the folder
    // cannot be searched; takes the next matching entry into name_.
    static Listing* openListing(const NativeString& folderPrefix);
    bool advance();

    NativeString prefix_;
    NativeString name_;
    bool knownRegular_ = false;
    std::unique_ptr<Listing, ListingDeleter> listing_;
};

} // namespace platform
