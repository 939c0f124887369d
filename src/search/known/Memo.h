#pragma once

#include "platform/FileStamp.h"

#include <cstdint>
#include <optional>
#include <string>

namespace search {

// How a run takes one listed entry, by what earlier runs found
// (FolderMemory).
struct Memo {
    enum class Take : std::uint8_t {
        Read,  // open and read it
        Check, // its result is known while its stamp is the one it was read with: compare, else read
        Known, // its result is known: it is not opened
    };
    static constexpr std::uint32_t kNoRecord = UINT32_MAX;

    Take take = Take::Read;
    bool hit = false;     // Check, Known: the file held the text
    bool stamped = false; // Read: its stamp as read is to be taken
    std::uint32_t record = kNoRecord;
    platform::FileStamp stamp; // Check: the stamp it was read with
    std::string piece;         // Check, Known: the hit's piece (TextSearch::piece)
};

// What a reader learned of one entry for the memory.
struct Learned {
    bool fromMemory = false;                  // its result is the memo's: known, or its stamp held
    std::optional<platform::FileStamp> stamp; // as read: taken before its first byte was
    std::int64_t stampedAt = 0;               // when the stamp was taken (platform::fileClockNow)
};

} // namespace search
