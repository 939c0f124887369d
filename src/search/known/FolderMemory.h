#pragma once

#include "platform/NativeString.h"
#include "search/text/TextSearch.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace search {

class Recall;
struct FolderState;

// What earlier runs over the folder shown found, in memory only (nothing is
// ever written): for each entry its stamp as read and whether it held each
// of the last texts, kept while nothing says the entry changed. A watch on
// the folder says so where the system offers one that sees every change
// (platform::FolderWatch), set up before the folder's first run reads it;
// an entry it cannot vouch for (a link, a file with more than one link, and
// every entry where there is no watch) is compared by its stamp instead. A
// run whose text narrows an earlier one's (narrows()) reads only the entries
// that can still hold it, and a watched folder is not listed again while no
// name in it changed (Recall).
//
// Bounds: kTexts texts, the least recently used given up first;
// kMostEntries entries, beyond which a folder's further entries are read at
// every run: some 90 bytes and the name an entry; and kPieceBytes of the
// hits' pieces, the least recently used text's given up first. Another folder, or the
// path naming another folder, starts afresh.
class FolderMemory {
public:
    static constexpr std::size_t kTexts = 32;
    static constexpr std::size_t kMostEntries = 500000;
    // The hits' pieces kept, in bytes: a hit whose piece is not kept is read
    // again to show it.
    static constexpr std::size_t kPieceBytes = 4 << 20;
    // A file whose times lie within a file system's timestamp granularity of
    // the moment its stamp was taken may change again without its stamp
    // showing it: it is read again rather than compared. This is that
    // granularity where it may be coarse (FAT's 2 s, a share's, times
    // without nanoseconds), in ns; a test seam. Elsewhere it is the
    // kernel's clock tick, well within kFineWindow.
    static std::int64_t& coarseWindow();
    static constexpr std::int64_t kFineWindow = 50'000'000;

    FolderMemory();
    ~FolderMemory();
    FolderMemory(const FolderMemory&) = delete;
    FolderMemory& operator=(const FolderMemory&) = delete;

    // A run begins on the listing just started (folderPrefix, its
    // descriptor, whether it is a share), on the run's thread, once older
    // runs gave up (a worker may still be ending one's listing). What the
    // run knows and learns; none where the folder cannot be told apart from
    // another (then nothing is kept).
    std::shared_ptr<Recall> begin(const platform::NativeString& folderPrefix, int folderDescriptor, bool onShare,
                                  const SearchText& text);
    // After Recall::listAgain(): whether the folder listed again is the one
    // the memory watches. Where it is not, nothing is kept.
    bool stillFolder(const platform::NativeString& folderPrefix, int folderDescriptor);
    // The folder cannot be listed: nothing is kept.
    void forget();

private:
    void heed(FolderState& folder);
    std::uint32_t slotFor(FolderState& folder, const SearchText& text);

    std::shared_ptr<FolderState> folder_;
    std::shared_ptr<Recall> last_; // the latest run's
};

} // namespace search
