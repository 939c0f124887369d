#include "search/match/LineSearcher.h"

#include "search/match/FindLastByte.h"
#include "search/match/MatchKernels.h"

#include <algorithm>
#include <cstring>

namespace search {

using namespace kernels;

namespace {

bool holds(const char* p, std::size_t n, char c)
{
    return n != 0 && std::memchr(p, c, n) != nullptr;
}

// Offset of the last c in p[0, n), or kNone.
std::size_t lastOf(const char* p, std::size_t n, char c)
{
    if (n == 0)
        return kNone;
    const void* hit = findLastByte(p, c, n);
    return hit == nullptr ? kNone : static_cast<std::size_t>(static_cast<const char*>(hit) - p);
}

} // namespace

LineSearcher::LineSearcher(std::string_view needle) : needle_(needle)
{
    canMatch_ = !needle.empty() && needle.find_first_of(std::string_view("\n\r\x1a", 3)) == kNone;
    const RarePair pair = kernels::pickRarePair(needle);
    rare1_ = pair.first;
    rare2_ = pair.second;
}

void LineSearcher::reset()
{
    found_ = false;
    lineCut_ = false;
    crSeen_ = false;
    carry_.clear();
}

bool LineSearcher::feed(const char* data, std::size_t n)
{
    if (found_ || !canMatch_ || n == 0)
        return found_;
    if (!lineCut_ && !carry_.empty() && seamHolds(data, n)) {
        found_ = true;
        return true;
    }
    // Text without CRs is searched watching for any CR, which costs next to
    // nothing; once one shows up, the file is taken as CR LF text and only
    // lone CRs send a block through compact().
    const Scans scans = kernels::scansFor(matchKernel());
    BlockEnd end = scanBlock(data, n, crSeen_ ? scans.loneCr : scans.anyCr);
    if (end == BlockEnd::SawCR && !crSeen_) {
        crSeen_ = true;
        end = scanBlock(data, n, scans.loneCr);
    }
    if (end == BlockEnd::SawCR) {
        compact(data, n);
        end = scanBlock(scratch_.data(), scratchLen_, scans.plain);
    }
    found_ = end == BlockEnd::Hit;
    return found_;
}

// Whether the needle starts in the carried line end and ends in this block.
bool LineSearcher::seamHolds(const char* data, std::size_t n)
{
    const std::size_t want = needle_.size() - 1;
    seam_.assign(carry_);
    for (std::size_t i = 0; i < n && seam_.size() < carry_.size() + want; ++i) {
        const char c = data[i];
        if (c == kLF || c == kCtrlZ)
            break;
        if (c != kCR)
            seam_.push_back(c);
    }
    return findBytes(seam_, needle_) != kNone;
}

void LineSearcher::compact(const char* data, std::size_t n)
{
    if (scratch_.size() < n)
        scratch_.resize(n);
    char* out = scratch_.data();
    const char* p = data;
    const char* const end = data + n;
    while (p < end) {
        const auto* c = static_cast<const char*>(std::memchr(p, kCR, static_cast<std::size_t>(end - p)));
        const char* runEnd = c == nullptr ? end : c;
        std::memcpy(out, p, static_cast<std::size_t>(runEnd - p));
        out += runEnd - p;
        if (c == nullptr)
            break;
        p = c + 1;
    }
    scratchLen_ = static_cast<std::size_t>(out - scratch_.data());
}

// Searches one block. Unless the scan watches for CRs, v must hold none
// outside a CR LF break; when it stops at one, the state is left as it was.
// Line bounds are only worked out where a hit needs them and at the block's
// end. CRs before LF do not move LFs and Ctrl-Zs against each other, so they
// can stay in.
template <typename Scan>
LineSearcher::BlockEnd LineSearcher::scanBlock(const char* v, std::size_t len, Scan scan)
{
    const RarePair pair{rare1_, rare2_};
    std::size_t pos = 0;           // the search goes on from here
    std::size_t known = 0;         // the line state is known up to here
    std::size_t lineStart = kNone; // kNone: the line began in an earlier block
    bool cut = lineCut_;           // whether the line at `known` is cut
    const auto advanceTo = [&](std::size_t to) {
        const std::size_t lf = lastOf(v + known, to - known, kLF);
        if (lf != kNone) {
            lineStart = known + lf + 1;
            cut = holds(v + lineStart, to - lineStart, kCtrlZ);
        } else {
            cut = cut || holds(v + known, to - known, kCtrlZ);
        }
        known = to;
    };
    for (;;) {
        const Event e = scan(v, len, pos, needle_, pair);
        if (e.pos == kNone)
            break;
        if (e.cr)
            return BlockEnd::SawCR;
        advanceTo(e.pos);
        if (!cut)
            return BlockEnd::Hit;
        // The hit lies behind a Ctrl-Z; nothing more counts on this line.
        const auto* lf = static_cast<const char*>(std::memchr(v + e.pos, kLF, len - e.pos));
        if (lf == nullptr) {
            lineCut_ = true;
            carry_.clear();
            return BlockEnd::Done;
        }
        pos = known = lineStart = static_cast<std::size_t>(lf - v) + 1;
        cut = false;
    }
    advanceTo(len);
    lineCut_ = cut;
    // The line's end holds no CR here: one before LF is not in it, and any
    // other would have sent the block through compact().
    const std::size_t keep = needle_.size() - 1;
    if (cut) {
        carry_.clear();
    } else if (lineStart != kNone) {
        const std::size_t tail = std::min(len - lineStart, keep);
        carry_.assign(v + len - tail, tail);
    } else if (len >= keep) {
        carry_.assign(v + len - keep, keep);
    } else {
        carry_.append(v, len);
        if (carry_.size() > keep)
            carry_.erase(0, carry_.size() - keep);
    }
    return BlockEnd::Done;
}

} // namespace search
