#pragma once

#include "search/text/TextSearch.h"

namespace search {

// Whether a file that does not hold `earlier` cannot hold `text` either:
// every line that holds `text` holds `earlier`, under every rule of
// TextSearch, or `text` is found nowhere. So it is where earlier's
// characters lie within text's (as UTF-8 bytes, which for two valid texts is
// as characters: in every encoding a file is decoded or written in, the one
// is then within the other) and earlier's system bytes within text's, where
// text has any (else only characters find text). Line rules and invalid
// bytes treat both alike. An empty `earlier` narrows nothing: it is found
// nowhere, however much a file holds.
bool narrows(const SearchText& earlier, const SearchText& text);

// A text no line can hold (empty, or with a line break or a Ctrl-Z): where
// a file's earlier result is known, it is no hit.
bool foundNowhere(const SearchText& text);

} // namespace search
