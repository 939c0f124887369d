#pragma once

#include "search/match/LineSearcher.h"
#include "search/text/Encodings.h"

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace search {

class Decoder;

// The search text in the two forms a file can hold it in.
struct SearchText {
    std::string chars; // its characters, as UTF-8
    // The bytes the system writes it in: UTF-8 on Linux, the ANSI code page
    // on Windows; none where that code page cannot hold the text exactly.
    std::optional<std::string> systemBytes;
    // The charset of those bytes where it is not UTF-8 and is known here
    // (Windows' ANSI code page): a line they were found in, in a file read
    // as UTF-8 but not written so, is shown in it.
    const Charset* systemCharset = nullptr;
};

// Decides whether a file holds the search text on one of its lines.
//
// The file's encoding comes from its first bytes (detectEncoding). A line
// holds the text when, decoded, it holds the text's characters; the line
// rules of LineSearcher apply to characters. In a file of any encoding that
// writes ASCII as ASCII, a line whose raw bytes hold the system's bytes for
// the text counts as well, as a byte match always did; in UTF-16 and UTF-32
// files only characters count. A sequence invalid in the encoding matches
// no character and never stops the file. Character references stay as
// they are written.
//
// Fed in blocks of any size like LineSearcher; memory stays bounded by the
// text's length and the size of a block. A hit keeps its line around it
// (piece()); decoded text is decoded on within the block at hand for it.
class TextSearch {
public:
    explicit TextSearch(const SearchText& text);
    ~TextSearch();
    TextSearch(const TextSearch&) = delete;
    TextSearch& operator=(const TextSearch&) = delete;

    // False for an empty text and for one holding LF, CR or Ctrl-Z.
    bool canMatch() const noexcept { return chars_.canMatch(); }
    // Feeds the file's next bytes; returns true once the text was found.
    // Bytes fed after a hit only add to what follows it in its piece.
    bool feed(const char* data, std::size_t n);
    // The file has ended; returns whether the text was found.
    bool finish();
    bool found() const noexcept { return found_; }
    // Starts over for the next file.
    void reset();
    // The encoding the current file is read in, once its first bytes told.
    std::optional<Encoding> encoding() const { return encoding_; }
    // After a hit: its line around it as the user is shown it (shownPiece),
    // read in the encoding the matching bytes are in.
    std::string piece();

private:
    // The text in one single-byte charset.
    struct InCharset {
        bool onThisSystem = false;
        std::optional<LineSearcher> text; // none where the charset cannot hold it
        bool sameAsRaw = false;           // the same bytes as the system's
    };

    void choose(const DetectedEncoding& detected);
    bool run(const char* data, std::size_t n);
    InCharset& inCharset(const Charset& charset);
    Decoder* decoderFor(const Encoding& encoding);
    void useDirect(LineSearcher& searcher);
    void decodeForContext(const char* data, std::size_t n);

    LineSearcher chars_;               // the characters as UTF-8: in UTF-8 text and in decoded text
    std::optional<LineSearcher> raw_;  // the system's bytes, in the file's own bytes
    bool rawIsChars_ = false;          // the system writes the text in UTF-8
    std::vector<char32_t> codePoints_; // of the text; empty when it is no valid UTF-8
    const Charset* systemCharset_;
    std::map<const Charset*, InCharset> charsets_;
    std::map<std::pair<EncodingKind, const Charset*>, std::unique_ptr<Decoder>> decoders_;
    std::unique_ptr<char[]> decoded_;

    // The current file.
    bool found_ = false;
    std::string head_; // its first bytes, while they cannot tell the encoding yet
    std::optional<Encoding> encoding_;
    std::array<LineSearcher*, 2> direct_{}; // searchers over the file's own bytes
    std::size_t directCount_ = 0;
    Decoder* decoder_ = nullptr; // chars_ searches what it decodes
    std::size_t bomLeft_ = 0;    // bytes of the byte order mark not yet passed
    LineSearcher* hitBy_ = nullptr;
};

} // namespace search
