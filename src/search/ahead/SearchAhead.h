#pragma once

#include "platform/InOutError.h"
#include "platform/NativeString.h"
#include "search/text/TextSearch.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace search {

class FolderMemory;

// The files of one folder searched on worker threads, ahead of the run that
// takes what became of each entry one after the other, in name order
// (ListedEntries).
//
// Workers (as many as the processor has cores, at least one, kept for the
// process's life) each read the entries they take from the shared listing
// through a FileFeed of their own (on Linux through their own io_uring) and
// match them with a TextSearch of their own. Outcomes wait for the run in a
// slot of each entry: those of the entries taken while the folder was read
// and sorted, and of those taken in name order since, at most kAhead beyond
// what the run has taken of them. Nothing is opened for a run that has ended
// or that a newer run superseded; what its workers hold is closed, and a
// worker held up in a stalled system call finishes it on its own and closes
// what it opened.
class SearchAhead {
public:
    // What became of one entry.
    struct Outcome {
        platform::NativeString name; // of a hit or an error; empty otherwise
        bool hit = false;            // one of its lines holds the text
        // Of a hit: its line around the first place it holds the text, as
        // the user is shown it (TextSearch::piece), UTF-8.
        std::string piece;
        // Its open, read or close failed (a close after a hit, which still
        // counts), or the listing failed in its place.
        std::optional<platform::EInOutError> error;
    };
    enum class Next {
        Outcome, // the next entry's outcome
        Wait,    // not there yet: call prepareWait(), wait for wake, ask again
        End,     // every entry taken, or the run gave up
    };

    // Entries taken in name order whose outcomes may wait for the run beyond
    // those it has taken.
    static constexpr std::size_t kAhead = 1024;
    // The workers new runs use; 0 (the default) for one a core. A seam for
    // tests and the benchmark.
    static std::size_t& workerCount();
    // How many workers a new run gets.
    static std::size_t workers();
    // No worker searches for a run any more, also none that gave up: for
    // tests before they change what workers call.
    static bool settled();
    // How the newest run reads its folder, for the measuring tool: its
    // workers, and whether it reads like a share (by the folder's kind, or
    // because its opens turned out slow).
    struct Reading {
        std::size_t workers = 0;
        bool share = false;
    };
    static Reading newestReading();

    // Opens the folder's listing on the calling thread and sets the workers
    // on it, one of which reads the rest of it and sorts it; every older run
    // gives up. wake is called on a worker's thread when an outcome the run
    // waits for may have come. With a memory of the folder, entries whose
    // outcome it knows are not opened, and those it knows as no hit are not
    // handed to the run at all; what the run takes goes into it. Only one
    // run at a time uses a memory, on the thread it was made on.
    SearchAhead(const platform::NativeString& folderPrefix, const SearchText& text, std::function<void()> wake,
                FolderMemory* memory = nullptr);
    ~SearchAhead(); // gives up what is not taken yet
    SearchAhead(const SearchAhead&) = delete;
    SearchAhead& operator=(const SearchAhead&) = delete;

    // Never waits.
    Next next(Outcome& outcome);
    // Before waiting for wake, which comes with the next outcome: false
    // when that is there already.
    bool prepareWait();

private:
    struct Run;
    class Pool;

    std::shared_ptr<Run> run_;
    std::uint64_t front_ = 0;        // the place of name order whose outcome comes next
    std::uint64_t takenInOrder_ = 0; // of the entries handed out in name order
};

} // namespace search
