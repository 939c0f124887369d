#pragma once

#include "search/match/LineSearcher.h"
#include "search/text/Encodings.h"

#include <string>

namespace search {

class Decoder;

// A hit as the user is shown it: the hit with up to kPieceSideChars
// characters of its line on either side, at most kPieceChars in all, as
// UTF-8. Cut at characters of the encoding the bytes are in, "…" where the
// line goes on beyond what is shown (not where it was not seen), control
// characters as spaces, a sequence invalid in the encoding as U+FFFD, and no
// blanks before the first character or after the last.
inline constexpr std::size_t kPieceSideChars = 40;
inline constexpr std::size_t kPieceChars = 120;

// context's bytes are in encoding: UTF-8 for UTF-8 and for what a decoder
// gave, else the file's single- or multi-byte charset. decoder: one for
// that multi-byte charset (its state is dropped first and after), null for
// the others.
std::string shownPiece(const LineSearcher::HitContext& context, const Encoding& encoding, Decoder* decoder);

// Whether the bytes, read as UTF-8, hold a sequence that is invalid (a
// character cut at either end of them does not count).
bool holdsInvalidUtf8(const LineSearcher::HitContext& context);

} // namespace search
