#pragma once

#include "platform/NativeString.h"
#include "search/known/Memo.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace search {

struct FolderState;

// What one run knows of its folder's entries from earlier runs, and what it
// learns for later ones (FolderMemory). The listing (ListedEntries) tells it
// the folder's names, or takes them from memory where that listing still
// holds, and asks it from any thread, under the listing's lock, how to take
// each entry; an entry whose result is known as no hit is not handed out at
// all. The run tells it, on its own thread, what became of each entry it
// took.
class Recall {
public:
    // The run's text has the folder's text slot, and the results of the
    // texts in narrowed tell its own; one found nowhere is no hit wherever a
    // result is known.
    Recall(std::shared_ptr<FolderState> folder, std::uint32_t slot, std::uint32_t narrowed, bool foundNowhere,
           bool fromMemory, bool listAgain);

    // The folder was listed before its watch was set up: its listing is to
    // be read again, from the start.
    bool listAgain() const noexcept { return listAgain_; }
    // Earlier results tell this run's text: entries may be known, or
    // checked rather than read.
    bool narrows() const noexcept { return narrows_; }

    // The listing: the remembered one, which still holds (no entry was
    // created, removed or renamed since it was read), or the folder's.
    bool fromMemory() const noexcept { return fromMemory_; }
    // The folder's next entry as it was read: its record (none where no more
    // can be made), and whether its result is known as no hit.
    struct Listed {
        std::uint32_t record = Memo::kNoRecord;
        bool knownMiss = false;
    };
    Listed listed(const platform::NativeString& name, bool knownRegular);
    // How to take the entries of these records, none known as no hit.
    void memos(const std::uint32_t* records, std::size_t count, Memo* into);
    // The folder was read to its end: its listing is the one to remember,
    // in name order (the entries' places in the order read), unless the
    // watch told of a name changed since the run began. Also after the run
    // gave up.
    void listingEnded(const std::vector<std::uint32_t>& nameOrder);
    // The remembered listing's next entries from at on that the run needs,
    // at most `most`, each with how to take it, handed to entry; false once
    // its end is reached. How many entries it holds.
    template <typename Entry>
    bool nextRemembered(std::size_t& at, std::size_t most, Entry entry);
    std::size_t remembered() const { return remembered_ ? remembered_->size() : 0; }

    // The run took the entry's outcome; on the run's thread. Kept a while
    // and written in batches: the memory's lock is not the run's to wait for
    // at every entry.
    void taken(std::uint32_t record, const Learned& learned, bool hit, const std::string& piece, bool failed);
    // What was taken goes into the memory, before a newer run looks at it;
    // nothing taken afterwards does.
    void finish();

private:
    struct Taken {
        std::uint32_t record;
        bool hit;
        bool failed;
        Learned learned;
        std::string piece; // of a hit read
    };
    static constexpr std::size_t kBatch = 1024;

    bool knownMiss(std::uint32_t id);
    std::optional<Memo> decide(std::uint32_t id);
    std::mutex& lock() const;
    const std::vector<bool>& needed();
    std::basic_string_view<platform::NativeChar> nameOf(std::uint32_t id) const;
    bool knownRegularOf(std::uint32_t id) const;
    void write();
    void write(Taken& taken);

    const std::shared_ptr<FolderState> folder_;
    const std::uint32_t slot_; // the run's text
    const std::uint32_t bit_;
    const std::uint32_t narrowed_; // the texts whose misses are the run's too
    const bool foundNowhere_;
    const bool narrows_;
    const bool fromMemory_;
    const bool listAgain_;
    std::uint64_t renames_; // the folder's when the run began
    // The remembered listing the run takes, kept: a newer one may take its
    // place meanwhile.
    std::shared_ptr<const std::vector<std::uint32_t>> remembered_;
    std::vector<bool> needed_; // by record, under the folder's lock
    // Guarded by the listing's lock: the records of the listing as it is
    // read, and whether each entry has one.
    std::vector<std::uint32_t> order_;
    bool whole_ = true;
    // The run's thread's: outcomes taken, not yet written.
    std::vector<Taken> taken_;
    bool finished_ = false;
};

template <typename Entry>
bool Recall::nextRemembered(std::size_t& at, std::size_t most, Entry entry)
{
    const std::lock_guard guard(lock());
    const std::vector<bool>& needed = this->needed();
    for (std::size_t taken = 0; taken < most;) {
        if (at == remembered_->size())
            return false;
        const std::uint32_t id = (*remembered_)[at++];
        if (!needed[id])
            continue;
        if (std::optional<Memo> memo = decide(id)) {
            entry(nameOf(id), knownRegularOf(id), std::move(*memo));
            ++taken;
        }
    }
    return true;
}

} // namespace search
