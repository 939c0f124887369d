#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace search {

// Decides whether a byte stream holds the needle within one line, under the
// line rules: LF ends a line; every CR is dropped (a CR before LF belongs to
// the break, a lone CR joins the bytes around it); a Ctrl-Z (26) cuts its line
// so nothing after it up to the next LF is seen; the last line counts without
// a final break; every other byte, zero included, is ordinary. Matching is
// raw bytes, case-sensitive, contiguous. An empty needle, or one holding LF,
// CR or Ctrl-Z, can never match.
//
// The stream is fed in blocks of any size; memory stays bounded by the
// needle's length plus one block of scratch, however long a line is.
//
// A hit keeps its line around it (HitContext): up to kContextBytes either
// side, taken from the bytes at hand when it is found. What stood before it
// in earlier blocks is carried over to the next one anyway (for hits across
// a boundary), so it costs only a longer carry; what follows in a later
// block is taken when that block is fed too, else it stays unseen.
class LineSearcher {
public:
    static constexpr std::size_t kContextBytes = 160;

    // How far a hit's line was seen on one side of the bytes kept.
    enum class Edge {
        LineEnd, // the line ends there (at an LF, a Ctrl-Z, the file's start)
        Cut,     // the line goes on beyond the bytes kept
        Unseen,  // the bytes fed ended there; what follows is not known
    };
    // The hit's line around it, as the line rules let it be seen: CRs
    // dropped, nothing after a Ctrl-Z.
    struct HitContext {
        std::string bytes;         // before the hit, the hit, after it
        std::size_t hitAt = 0;     // where the hit begins in bytes
        std::size_t hitLength = 0; // the needle's length
        Edge before = Edge::LineEnd;
        Edge after = Edge::Unseen;

        bool operator==(const HitContext&) const = default;
    };

    explicit LineSearcher(std::string_view needle);

    bool canMatch() const noexcept { return canMatch_; }
    const std::string& needle() const noexcept { return needle_; }
    // Feeds the next bytes; returns true once the needle has been found.
    // After a hit further feeding is not needed and returns true; while
    // contextOpen(), it adds what follows to the hit's context.
    bool feed(const char* data, std::size_t n);
    bool found() const noexcept { return found_; }
    // After a hit: its line around it.
    const HitContext& context() const noexcept { return context_; }
    // The context after the hit reached the end of the bytes fed.
    bool contextOpen() const noexcept { return found_ && context_.after == Edge::Unseen; }
    // Starts over for the next file, keeping the needle.
    void reset();

private:
    enum class BlockEnd { Hit, SawCR, Done };

    bool seamHolds(const char* data, std::size_t n);
    template <typename Scan>
    BlockEnd scanBlock(const char* v, std::size_t len, Scan scan);
    void carryLineEnd(const char* v, std::size_t len, std::size_t lineStart);
    void compact(const char* data, std::size_t n);
    void keepBefore(const char* v, std::size_t pos, std::size_t lineStart);
    void keepAfter(const char* data, std::size_t n, std::size_t skip = 0);

    std::string needle_;
    bool canMatch_ = false;
    bool found_ = false;
    // Needle positions whose bytes are compared first (the rarest ones).
    std::size_t rare1_ = 0;
    std::size_t rare2_ = 0;
    // Last (needle length - 1 + kContextBytes) visible bytes of the current
    // line: for hits spanning a block boundary, and what stood before a hit;
    // unused while the line is cut.
    std::string carry_;
    bool carryFromLineStart_ = true; // carry_ holds the line from its start
    bool lineCut_ = false;           // a Ctrl-Z has been seen since the last LF
    bool crSeen_ = false;            // the file has CRs: watch for lone ones only
    // The block without its CRs; sized to the largest block seen and reused.
    std::string scratch_;
    std::size_t scratchLen_ = 0;
    std::string seam_; // carry plus the start of the next block
    HitContext context_;
};

} // namespace search
