#pragma once

#include "platform/NativeString.h"

#include <memory>
#include <vector>

namespace platform {

// What the system tells of the changes to one folder's entries, as they
// happen (Linux: inotify; Windows: ReadDirectoryChangesW), gathered until
// they are taken.
//
// A watch sees what is done through this folder: an entry written, its
// attributes (access) changed, created, removed or renamed, another entry
// renamed into its name. It does not see a file changed through another
// link to it in another folder. Where changes may come from elsewhere, no
// watch is set: on a share (other machines change its files), on FUSE (its
// process does), and on every file system not known to be local.
class FolderWatch {
public:
    FolderWatch();
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Watches the folder: on Linux the one folderDescriptor has open, on
    // Windows the one folderPrefix names. False, watching nothing, where the
    // system offers no watch or its watch would not see every change.
    bool start(const NativeString& folderPrefix, int folderDescriptor);
    bool active() const noexcept { return watch_ != nullptr; }

    // An entry written, its attributes changed, created, removed or renamed
    // (either name), as the system names it.
    struct Change {
        NativeString name;
        bool renamed = false; // created, removed or renamed
    };
    struct News {
        std::vector<Change> entries;
        bool anything = false; // what changed is not known: events were lost, or the folder itself changed
        bool lost = false;     // the watch ended: the folder was removed, moved away or unmounted
    };
    // What the system told since the last call; never waits.
    News take();

private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

} // namespace platform
