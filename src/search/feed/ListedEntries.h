#pragma once

#include "platform/DirectorySearch.h"
#include "platform/InOutError.h"
#include "platform/NativeString.h"
#include "search/known/Memo.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace search {

class Recall;

// The entries of one listed folder, handed out to the readers of one or more
// threads, for a run that takes them in name order (NameOrder.h). Shared by
// those readers: the folder stays open, so that its descriptor names the
// listed folder, until the last of them lets it go.
//
// Name order needs every name before the first entry, so the first take
// reads the whole folder and sorts it, on its own thread. Meanwhile the other
// takes hand out the entries read so far as they come, so that no reader
// waits for the sort; once the order is known, the rest follow in name
// order. The entries are numbered as they go out: those handed out while
// the folder was read from 0 on, in the order read, then the others in name
// order, so that the outcomes of those are written and taken one after the
// other; indexAt() tells which entry stands at each place of name order. A
// listing that fails partway is
// sorted as far as it was read, and its error is an entry of its own, the
// last in name order.
//
// With what earlier runs found (Recall), each entry comes with how to take
// it, and one known as no hit is not handed out at all: it has no place in
// name order, and its number goes unused. The folder is then read to its
// end and sorted also where the run gives up sooner (as one does at every
// keystroke of a fast typist), so that its listing is remembered; and a
// listing the memory still holds is taken from there, in its name order,
// without reading the folder.
class ListedEntries {
public:
    struct Entry {
        std::uint64_t index = 0; // its number, from 0 (see above)
        platform::NativeString name;
        bool knownRegular = false;
        std::optional<platform::EInOutError> listingError;
        Memo memo;
    };

    // ordered is called once the name order is known, on the thread that
    // sorted.
    explicit ListedEntries(std::function<void()> ordered = {});
    ListedEntries(const ListedEntries&) = delete;
    ListedEntries& operator=(const ListedEntries&) = delete;

    // As DirectorySearch::start, on the calling thread: false when the folder
    // cannot be searched or holds no entry. Not while entries are taken.
    bool start(const platform::NativeString& folderPrefix);
    // What earlier runs found, for every entry from now on; on the calling
    // thread, before any is taken.
    void recall(std::shared_ptr<Recall> recall);
    // The next entries, at most `most` of them, appended to into, from any
    // thread; none when every entry was handed out or the listing was closed.
    // limit: of the entries handed out in name order, once it is known, none
    // is the limit-th or later yet (the listing goes on later); the entries
    // handed out as the folder was read do not count. mayWait false: none
    // while another thread takes, nor while the entries read so far are all
    // handed out and the order is not known yet. Returns how many were
    // taken.
    std::size_t take(std::uint64_t limit, std::size_t most, std::vector<Entry>& into, bool mayWait = true);
    // How many entries the listing holds, once each was handed out (a
    // failing listing counts its error); none before.
    std::optional<std::uint64_t> count() const;
    // The number of the entry at this place of name order; none while the
    // order is not known. From any thread.
    std::optional<std::uint64_t> indexAt(std::uint64_t place) const;
    // Once the order is known: the entries numbered below this one went out
    // as the folder was read, the others in name order. From any thread.
    std::uint64_t readAhead() const noexcept { return readAhead_; }
    // Once the order is known: the numbers of the entries handed out lie
    // below this one (where entries known as no hit were read before the
    // order was known, some go unused). From any thread.
    std::uint64_t entries() const noexcept { return entries_; }
    // Nothing more is handed out.
    void close();
    // close() was called: entries taken before are not to be opened any more.
    bool closed() const noexcept { return closed_; }

    // Fixed from start() on, for every thread.
    const platform::NativeString& folderPrefix() const noexcept { return prefix_; }
    // Linux: the listed folder's descriptor, for opening relative to it;
    // -1 on Windows and when nothing is listed.
    int folderDescriptor() const noexcept { return folderFd_; }
    // Every file operation in the folder is a round trip (DirectorySearch::onShare).
    bool onShare() const noexcept { return onShare_; }

private:
    struct Record {
        platform::NativeString name;
        bool knownRegular = false;
        // What earlier runs found (Recall): its record there, and whether
        // it is known as no hit, so not to be handed out.
        std::uint32_t recalled = Memo::kNoRecord;
        bool knownMiss = false;
    };

    void recalled(Record& record);
    void recallMemos(std::vector<Entry>& into, std::size_t from, const std::vector<std::uint32_t>& records);
    void takeRemembered(std::uint64_t limit, std::size_t most, std::vector<Entry>& into);
    void readAndSort(std::unique_lock<std::mutex>& guard);
    void takeRead(std::size_t most, std::vector<Entry>& into);
    void takeOrdered(std::uint64_t limit, std::size_t most, std::vector<Entry>& into);

    const std::function<void()> ordered_;
    mutable std::mutex lock_;
    std::condition_variable changed_; // more read, the order known, or closed
    // Written by start() before any reader takes, read by them without the
    // lock.
    platform::NativeString prefix_;
    int folderFd_ = -1;
    bool onShare_ = false;
    // Only the thread that reads the folder uses it, from start() on.
    platform::DirectorySearch listing_;
    // Guarded by lock_: what earlier runs found, what was read, and how far
    // it was handed out.
    std::shared_ptr<Recall> recall_;
    bool remembered_ = false;  // the listing is the recall's, not the folder's
    std::size_t recalled_ = 0; // the recall's next entry
    std::deque<Record> records_;
    std::optional<platform::EInOutError> listingError_;
    bool reading_ = false;      // a thread reads and sorts
    std::size_t handedOut_ = 0; // the records before it went out as they were read
    std::uint64_t place_ = 0;   // the next place of name order to hand out
    std::uint64_t inOrder_ = 0; // the entries handed out in name order
    std::uint64_t total_ = 0;   // the places, once the order is known
    bool ended_ = false;
    // Set under lock_ once, before isOrdered_; read without it after
    // isOrdered_.
    std::vector<std::uint32_t> order_;   // the record at each place, the error's last
    std::vector<std::uint32_t> numbers_; // the number of the entry at each place
    std::uint64_t readAhead_ = 0;
    std::uint64_t entries_ = 0;
    std::atomic<bool> isOrdered_{false};
    // Atomic: set by close() under lock_, read by the readers without it.
    std::atomic<bool> closed_{false};
};

} // namespace search
