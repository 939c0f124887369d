#include "search/text/TextSearch.h"

#include "search/text/Decoders.h"
#include "search/text/LinePiece.h"

#include <algorithm>

namespace search {

namespace {

// Decoded a piece at a time, so that what the searcher reads is still in
// the processor's cache.
constexpr std::size_t kPiece = 16 * 1024;
// After a hit, what follows it is decoded in small steps, as far as its
// context reaches.
constexpr std::size_t kContextStep = 64;

// The text in a single-byte charset; false where a character has no byte.
bool encodeIn(const std::vector<char32_t>& points, const ByteTable& table, std::string& bytes)
{
    for (const char32_t c : points) {
        const auto at = std::find(table.begin(), table.end(), c);
        if (at == table.end())
            return false;
        bytes.push_back(static_cast<char>(at - table.begin()));
    }
    return !points.empty();
}

} // namespace

TextSearch::TextSearch(const SearchText& text)
    : chars_(text.chars)
    , codePoints_(utf8CodePoints(text.chars).value_or(std::vector<char32_t>{}))
    , systemCharset_(text.systemCharset)
{
    if (text.systemBytes) {
        raw_.emplace(*text.systemBytes);
        rawIsChars_ = *text.systemBytes == text.chars;
    }
}

TextSearch::~TextSearch() = default;

void TextSearch::reset()
{
    // A file left before its end: the decoder drops what it carried.
    if (decoder_ != nullptr)
        decoder_->finish(decoded_.get());
    found_ = false;
    head_.clear();
    encoding_.reset();
    directCount_ = 0;
    decoder_ = nullptr;
    bomLeft_ = 0;
    hitBy_ = nullptr;
}

bool TextSearch::feed(const char* data, std::size_t n)
{
    if (!canMatch() || n == 0)
        return found_;
    if (found_) {
        if (hitBy_->contextOpen()) {
            if (hitBy_ == &chars_ && decoder_ != nullptr)
                decodeForContext(data, n);
            else
                hitBy_->feed(data, n);
        }
        return true;
    }
    if (!encoding_) {
        if (head_.empty()) {
            if (const auto detected = detectEncoding({data, n}, false)) {
                choose(*detected);
                return run(data, n);
            }
            head_.assign(data, n);
            return false;
        }
        // Until the first bytes tell, they are kept; never more than the
        // limit, at which they always tell.
        const std::size_t taken = std::min(n, kEncodingHeadLimit - head_.size());
        head_.append(data, taken);
        const auto detected = detectEncoding(head_, false);
        if (!detected)
            return false;
        choose(*detected);
        const bool hit = run(head_.data(), head_.size());
        data += taken;
        n -= taken;
        // What the block holds beyond them follows a hit in them.
        if (hit)
            return feed(data, n);
        if (n == 0)
            return false;
    }
    return run(data, n);
}

bool TextSearch::finish()
{
    if (found_ || !canMatch())
        return found_;
    if (!encoding_) {
        choose(*detectEncoding(head_, true));
        if (run(head_.data(), head_.size()))
            return true;
    }
    if (decoder_ != nullptr) {
        const std::size_t n = decoder_->finish(decoded_.get());
        found_ = n != 0 && chars_.feed(decoded_.get(), n);
        if (found_)
            hitBy_ = &chars_;
    }
    return found_;
}

std::string TextSearch::piece()
{
    if (!found_)
        return {};
    const LineSearcher::HitContext& context = hitBy_->context();
    Encoding bytesIn = hitBy_ == &chars_ ? Encoding{} : *encoding_;
    // The system's bytes found in a file read as UTF-8 that is not: the
    // line is most likely in the system's charset.
    if (raw_ && hitBy_ == &*raw_ && bytesIn.kind == EncodingKind::Utf8 && systemCharset_ != nullptr
        && holdsInvalidUtf8(context))
        bytesIn = {systemCharset_->kind, systemCharset_};
    Decoder* decoder = bytesIn.kind == EncodingKind::MultiByte ? decoderFor(bytesIn) : nullptr;
    return shownPiece(context, bytesIn, decoder);
}

void TextSearch::useDirect(LineSearcher& searcher)
{
    searcher.reset();
    direct_[directCount_++] = &searcher;
}

void TextSearch::choose(const DetectedEncoding& detected)
{
    Encoding encoding = detected.encoding;
    // A charset this system lacks is read as UTF-8, as an unknown name is.
    switch (encoding.kind) {
    case EncodingKind::SingleByte:
        if (InCharset& in = inCharset(*encoding.charset); !in.onThisSystem) {
            encoding = {};
        } else {
            if (raw_)
                useDirect(*raw_);
            if (in.text && !in.sameAsRaw)
                useDirect(*in.text);
        }
        break;
    case EncodingKind::MultiByte:
        decoder_ = decoderFor(encoding);
        if (decoder_ == nullptr)
            encoding = {};
        else if (raw_)
            useDirect(*raw_);
        break;
    case EncodingKind::Utf16LE:
    case EncodingKind::Utf16BE:
    case EncodingKind::Utf32LE:
    case EncodingKind::Utf32BE:
        decoder_ = decoderFor(encoding);
        bomLeft_ = detected.bomLength;
        break;
    case EncodingKind::Utf8:
        break;
    }
    if (encoding.kind == EncodingKind::Utf8) {
        useDirect(chars_);
        if (raw_ && !rawIsChars_)
            useDirect(*raw_);
    }
    if (decoder_ != nullptr) {
        chars_.reset();
        if (!decoded_)
            decoded_ = std::make_unique<char[]>(Decoder::roomFor(kPiece));
    }
    encoding_ = encoding;
}

bool TextSearch::run(const char* data, std::size_t n)
{
    for (std::size_t i = 0; i < directCount_; ++i) {
        if (direct_[i]->feed(data, n)) {
            found_ = true;
            hitBy_ = direct_[i];
            return true;
        }
    }
    if (decoder_ == nullptr)
        return false;
    const std::size_t bom = std::min(bomLeft_, n);
    bomLeft_ -= bom;
    data += bom;
    n -= bom;
    while (n > 0) {
        const std::size_t piece = std::min(n, kPiece);
        const std::size_t decoded = decoder_->decode(data, piece, decoded_.get());
        if (decoded != 0 && chars_.feed(decoded_.get(), decoded)) {
            found_ = true;
            hitBy_ = &chars_;
            decodeForContext(data + piece, n - piece);
            return true;
        }
        data += piece;
        n -= piece;
    }
    return false;
}

// After a hit in decoded text: what follows it in these bytes, as far as its
// context reaches.
void TextSearch::decodeForContext(const char* data, std::size_t n)
{
    while (n > 0 && chars_.contextOpen()) {
        const std::size_t step = std::min(n, kContextStep);
        const std::size_t decoded = decoder_->decode(data, step, decoded_.get());
        if (decoded != 0)
            chars_.feed(decoded_.get(), decoded);
        data += step;
        n -= step;
    }
}

TextSearch::InCharset& TextSearch::inCharset(const Charset& charset)
{
    const auto [at, made] = charsets_.try_emplace(&charset);
    InCharset& in = at->second;
    if (made) {
        const ByteTable* table = byteTable(charset);
        in.onThisSystem = table != nullptr;
        if (std::string bytes; table != nullptr && encodeIn(codePoints_, *table, bytes)) {
            in.sameAsRaw = raw_ && bytes == raw_->needle();
            in.text.emplace(bytes);
        }
    }
    return in;
}

Decoder* TextSearch::decoderFor(const Encoding& encoding)
{
    const auto [at, made] = decoders_.try_emplace({encoding.kind, encoding.charset});
    if (made)
        at->second = makeDecoder(encoding);
    return at->second.get();
}

} // namespace search
