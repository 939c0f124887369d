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

// Where the line after the one at p[at] begins; kNone when it ends beyond n.
std::size_t nextLineStart(const char* p, std::size_t n, std::size_t at)
{
    const void* lf = std::memchr(p + at, kLF, n - at);
    return lf == nullptr ? kNone : static_cast<std::size_t>(static_cast<const char*>(lf) - p) + 1;
}

// Where the lines of one block begin and whether they are cut, worked out
// only as far as a scan needs: up to known, the line there began at start
// (kNone: in an earlier block) and is cut when a Ctrl-Z came before known.
class LineBounds {
public:
    LineBounds(const char* v, bool cut) : v_(v), cut_(cut) {}

    void advanceTo(std::size_t to)
    {
        const std::size_t lf = lastOf(v_ + known_, to - known_, kLF);
        if (lf != kNone) {
            start_ = known_ + lf + 1;
            cut_ = holds(v_ + start_, to - start_, kCtrlZ);
        } else {
            cut_ = cut_ || holds(v_ + known_, to - known_, kCtrlZ);
        }
        known_ = to;
    }
    // A new line begins at `at`.
    void startAt(std::size_t at)
    {
        known_ = start_ = at;
        cut_ = false;
    }
    bool cut() const { return cut_; }
    std::size_t start() const { return start_; }

private:
    const char* v_;
    std::size_t known_ = 0;
    std::size_t start_ = kNone;
    bool cut_;
};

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
    carryFromLineStart_ = true;
}

bool LineSearcher::feed(const char* data, std::size_t n)
{
    if (!canMatch_ || n == 0)
        return found_;
    if (found_) {
        if (context_.after == Edge::Unseen)
            keepAfter(data, n);
        return true;
    }
    if (!lineCut_ && needle_.size() > 1 && !carry_.empty() && seamHolds(data, n)) {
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

// Whether the needle starts in the carried line end and ends in this block;
// if so, the hit's context is kept.
bool LineSearcher::seamHolds(const char* data, std::size_t n)
{
    const std::size_t want = needle_.size() - 1;
    const std::size_t tail = std::min(carry_.size(), want);
    seam_.assign(carry_, carry_.size() - tail, tail);
    for (std::size_t i = 0; i < n && seam_.size() < tail + want; ++i) {
        const char c = data[i];
        if (c == kLF || c == kCtrlZ)
            break;
        if (c != kCR)
            seam_.push_back(c);
    }
    const std::size_t at = findBytes(seam_, needle_);
    if (at == kNone)
        return false;
    // Neither part holds the needle alone: it begins in the carry and ends
    // in this block.
    const std::size_t begin = carry_.size() - tail + at;
    const std::size_t from = begin - std::min(begin, kContextBytes);
    context_.bytes.assign(carry_, from, begin - from);
    context_.before = from > 0 || !carryFromLineStart_ ? Edge::Cut : Edge::LineEnd;
    context_.hitAt = context_.bytes.size();
    context_.hitLength = needle_.size();
    context_.bytes.append(needle_);
    keepAfter(data, n, at + needle_.size() - tail);
    return true;
}

// The hit at v[pos] and what stands before it on its line, which began at
// lineStart (kNone: in an earlier block, whose end the carry holds).
void LineSearcher::keepBefore(const char* v, std::size_t pos, std::size_t lineStart)
{
    std::string& bytes = context_.bytes;
    if (lineStart != kNone) {
        const std::size_t from = pos - std::min(pos - lineStart, kContextBytes);
        bytes.assign(v + from, pos - from);
        context_.before = from > lineStart ? Edge::Cut : Edge::LineEnd;
    } else {
        const std::size_t fromBlock = std::min(pos, kContextBytes);
        const std::size_t fromCarry = std::min(carry_.size(), kContextBytes - fromBlock);
        bytes.assign(carry_, carry_.size() - fromCarry, fromCarry);
        bytes.append(v + pos - fromBlock, fromBlock);
        const bool all = fromBlock == pos && fromCarry == carry_.size() && carryFromLineStart_;
        context_.before = all ? Edge::LineEnd : Edge::Cut;
    }
    context_.hitAt = bytes.size();
    context_.hitLength = needle_.size();
    bytes.append(needle_);
}

// What follows the hit on its line, from data[0, n) after its first skip
// visible bytes (the rest of the hit), up to kContextBytes.
void LineSearcher::keepAfter(const char* data, std::size_t n, std::size_t skip)
{
    std::string& bytes = context_.bytes;
    const std::size_t limit = context_.hitAt + context_.hitLength + kContextBytes;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = data[i];
        if (c == kCR)
            continue;
        if (skip > 0) {
            --skip;
            continue;
        }
        if (c == kLF || c == kCtrlZ) {
            context_.after = Edge::LineEnd;
            return;
        }
        if (bytes.size() == limit) {
            context_.after = Edge::Cut;
            return;
        }
        bytes.push_back(c);
    }
    context_.after = Edge::Unseen;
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
    LineBounds line(v, lineCut_);
    for (std::size_t pos = 0;;) {
        const Event e = scan(v, len, pos, needle_, pair);
        if (e.pos == kNone)
            break;
        if (e.cr)
            return BlockEnd::SawCR;
        line.advanceTo(e.pos);
        if (!line.cut()) {
            keepBefore(v, e.pos, line.start());
            const std::size_t end = e.pos + needle_.size();
            keepAfter(v + end, len - end);
            return BlockEnd::Hit;
        }
        // The hit lies behind a Ctrl-Z; nothing more counts on this line.
        pos = nextLineStart(v, len, e.pos);
        if (pos == kNone) {
            lineCut_ = true;
            carry_.clear();
            return BlockEnd::Done;
        }
        line.startAt(pos);
    }
    line.advanceTo(len);
    lineCut_ = line.cut();
    carryLineEnd(v, len, line.start());
    return BlockEnd::Done;
}

// Keeps the last needle length - 1 + kContextBytes bytes of the block's
// last line, which began at lineStart (kNone: in an earlier block), for a
// hit across the next boundary and what stands before a hit in the next
// block; nothing while the line is cut. The line's end holds no CR here: one
// before LF is not in it, and any other would have sent the block through
// compact().
inline void LineSearcher::carryLineEnd(const char* v, std::size_t len, std::size_t lineStart)
{
    const std::size_t keep = needle_.size() - 1 + kContextBytes;
    if (lineCut_) {
        carry_.clear();
    } else if (lineStart != kNone) {
        const std::size_t tail = std::min(len - lineStart, keep);
        carry_.assign(v + len - tail, tail);
        carryFromLineStart_ = tail == len - lineStart;
    } else if (len >= keep) {
        carry_.assign(v + len - keep, keep);
        carryFromLineStart_ = false;
    } else {
        carry_.append(v, len);
        if (carry_.size() > keep) {
            carry_.erase(0, carry_.size() - keep);
            carryFromLineStart_ = false;
        }
    }
}

} // namespace search
