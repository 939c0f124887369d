#pragma once

// What the memory holds of one folder: its entries' records, found by name.

#include "platform/FileStamp.h"
#include "platform/FolderWatch.h"
#include "platform/NativeString.h"
#include "search/known/FolderMemory.h"
#include "search/known/Memo.h"
#include "search/text/TextSearch.h"

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace search {

using NameView = std::basic_string_view<platform::NativeChar>;

// One entry as it was last read. Bit k of known and hit stands for the
// folder's text k: its result is known, and it was a hit.
struct Record {
    platform::FileStamp stamp;
    std::uint32_t known = 0;
    std::uint32_t hit = 0;
    std::uint32_t nameAt = 0;
    std::uint16_t nameLength = 0;
    bool knownRegular = false; // as the listing said
    bool stamped = false;      // stamp is the one its results were found with
    // Its times lay within the file system's granularity of the moment it
    // was read: a change right after would not show in its stamp.
    bool racy = false;
    // The watch sees every change of it: a regular file with one link, in a
    // watched folder. Its results hold until the watch tells otherwise.
    bool watched = false;
};

struct FolderState {
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // Fixed once made (the run's thread), but for the texts, kept by the run's
    // thread alone.
    platform::FileStamp identity;
    bool share = false;
    bool watched = false;
    std::unique_ptr<platform::FolderWatch> watch; // the run's thread's; null where there is none
    struct Text {
        std::optional<SearchText> text;
        std::uint64_t used = 0;
    };
    std::array<Text, FolderMemory::kTexts> texts;
    std::uint64_t uses = 0;

    // Guarded by lock: what the workers look up as they take entries and
    // the run writes as it takes their outcomes.
    std::mutex lock;
    std::vector<Record> records;
    platform::NativeString names;     // every record's name, one after the other
    std::vector<std::uint32_t> slots; // records by the hash of their name, kNone where free
    // The last listing read to its end (none before the first), and whether
    // it still holds: no entry was created, removed or renamed since (only a
    // watch can tell). Each run that takes it keeps the one it took.
    using Order = std::vector<std::uint32_t>;
    std::shared_ptr<const Order> order = std::make_shared<const Order>();
    bool listed = false;
    bool orderHolds = false;
    // How often the watch told of names created, removed or renamed: a
    // listing read across such a change is not the folder's.
    std::uint64_t renames = 0;
    // Files with more than one link read since the last run began: another
    // record may be the same file, seen through another name.
    std::vector<std::uint64_t> linked;
    // Each text's hits' pieces by record, and what they take, at most
    // FolderMemory::kPieceBytes in all: where more come, the least recently
    // used text's go first.
    std::array<std::unordered_map<std::uint32_t, std::string>, FolderMemory::kTexts> pieces;
    std::array<std::size_t, FolderMemory::kTexts> pieceBytes{};
    std::size_t allPieceBytes = 0;

    // Nothing is known of the record any more.
    void forget(std::uint32_t id)
    {
        Record& record = records[id];
        for (std::uint32_t hits = record.hit; hits != 0; hits &= hits - 1)
            dropPiece(static_cast<std::uint32_t>(std::countr_zero(hits)), id);
        record.known = record.hit = 0;
    }

    void forgetAll()
    {
        for (Record& record : records)
            record.known = record.hit = 0;
        for (std::uint32_t slot = 0; slot < pieces.size(); ++slot)
            dropPieces(slot);
    }

    void dropPiece(std::uint32_t slot, std::uint32_t id)
    {
        const auto piece = pieces[slot].find(id);
        if (piece == pieces[slot].end())
            return;
        const std::size_t bytes = pieceCost(piece->second);
        pieceBytes[slot] -= bytes;
        allPieceBytes -= bytes;
        pieces[slot].erase(piece);
    }

    void dropPieces(std::uint32_t slot)
    {
        allPieceBytes -= pieceBytes[slot];
        pieceBytes[slot] = 0;
        pieces[slot].clear();
    }

    void keepPiece(std::uint32_t slot, std::uint32_t id, std::string piece)
    {
        const std::size_t bytes = pieceCost(piece);
        while (allPieceBytes + bytes > FolderMemory::kPieceBytes) {
            std::uint32_t oldest = slot;
            for (std::uint32_t k = 0; k < texts.size(); ++k) {
                if (k != slot && pieceBytes[k] != 0 && (oldest == slot || texts[k].used < texts[oldest].used))
                    oldest = k;
            }
            // This text's pieces alone fill the room.
            if (oldest == slot)
                return;
            dropPieces(oldest);
        }
        pieces[slot][id] = std::move(piece);
        pieceBytes[slot] += bytes;
        allPieceBytes += bytes;
    }

    NameView nameOf(const Record& record) const { return NameView(names).substr(record.nameAt, record.nameLength); }

    // Room for the entries a folder of this size (in bytes, as it reports
    // it: its names and a few bytes each) can hold, so that the records are
    // not moved, and what they left behind kept, as they grow. Reserved, not
    // touched, the room costs no memory until used.
    void reserveFor(std::uint64_t folderBytes)
    {
        const std::size_t entries = std::min<std::uint64_t>(folderBytes / 16, FolderMemory::kMostEntries);
        records.reserve(entries);
        names.reserve(std::min<std::uint64_t>(folderBytes, std::uint64_t{FolderMemory::kMostEntries} * 64));
    }

    // The record of the name, kNone where there is none.
    std::uint32_t find(NameView name) const
    {
        if (slots.empty())
            return kNone;
        for (std::size_t at = hashOf(name) & (slots.size() - 1);; at = (at + 1) & (slots.size() - 1)) {
            const std::uint32_t id = slots[at];
            if (id == kNone || nameOf(records[id]) == name)
                return id;
        }
    }

    // The record of the name, made where there is none; kNone where no
    // more can be made.
    std::uint32_t findOrAdd(NameView name, std::size_t most)
    {
        if (const std::uint32_t id = find(name); id != kNone)
            return id;
        if (records.size() >= most || name.size() > UINT16_MAX)
            return kNone;
        if (2 * (records.size() + 1) > slots.size())
            grow();
        Record& record = records.emplace_back();
        record.nameAt = static_cast<std::uint32_t>(names.size());
        record.nameLength = static_cast<std::uint16_t>(name.size());
        names.append(name);
        const auto id = static_cast<std::uint32_t>(records.size() - 1);
        place(id);
        return id;
    }

private:
    static std::size_t hashOf(NameView name) { return std::hash<NameView>{}(name); }
    // A piece's string and its place in the map.
    static std::size_t pieceCost(const std::string& piece) { return 64 + piece.capacity(); }

    void place(std::uint32_t id)
    {
        std::size_t at = hashOf(nameOf(records[id])) & (slots.size() - 1);
        while (slots[at] != kNone)
            at = (at + 1) & (slots.size() - 1);
        slots[at] = id;
    }

    void grow()
    {
        slots.assign(std::max<std::size_t>(1024, 2 * slots.size()), kNone);
        for (std::uint32_t id = 0; id < records.size(); ++id)
            place(id);
    }
};

} // namespace search
