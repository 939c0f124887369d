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
class LineSearcher {
public:
    explicit LineSearcher(std::string_view needle);

    bool canMatch() const noexcept { return canMatch_; }
    const std::string& needle() const noexcept { return needle_; }
    // Feeds the next bytes; returns true once the needle has been found.
    // After a hit further feeding is not needed and returns true.
    bool feed(const char* data, std::size_t n);
    bool found() const noexcept { return found_; }
    // Starts over for the next file, keeping the needle.
    void reset();

private:
    enum class BlockEnd { Hit, SawCR, Done };

    bool seamHolds(const char* data, std::size_t n);
    template <typename Scan>
    BlockEnd scanBlock(const char* v, std::size_t len, Scan scan);
    void carryLineEnd(const char* v, std::size_t len, std::size_t lineStart);
    void compact(const char* data, std::size_t n);

    std::string needle_;
    bool canMatch_ = false;
    bool found_ = false;
    // Needle positions whose bytes are compared first (the rarest ones).
    std::size_t rare1_ = 0;
    std::size_t rare2_ = 0;
    // Last (needle length - 1) visible bytes of the current line, for hits
    // spanning a block boundary; unused while the line is cut.
    std::string carry_;
    bool lineCut_ = false; // a Ctrl-Z has been seen since the last LF
    bool crSeen_ = false;  // the file has CRs: watch for lone ones only
    // The block without its CRs; sized to the largest block seen and reused.
    std::string scratch_;
    std::size_t scratchLen_ = 0;
    std::string seam_; // carry plus the start of the next block
};

} // namespace search
