/*
 * Ties the encoding names of XML declarations to charset records, and works out a file's encoding
 * from its first bytes. detectEncoding tries byte order marks, then the zero-byte patterns of
 * UTF-16 and UTF-32, and last the declaration, whose text goes through declaredName and byName to
 * the alias table. Lookups by name and by code page scan that same table, so a charset needs an
 * alias entry to be found at all. The records are constants with fixed addresses; results point at
 * them and own nothing.
 */
#include "search/text/Encodings.h"

#include "search/text/Utf8.h"

#include <algorithm>
#include <initializer_list>

namespace search {

namespace {

// The kind settles how a charset is decoded: makeDecoder opens the system's converter for
// MultiByte but returns null for SingleByte, whose characters come from byteTable.
constexpr EncodingKind kSingle = EncodingKind::SingleByte;
constexpr EncodingKind kMulti = EncodingKind::MultiByte;

// iconv names are glibc's; for US-ASCII neither system is asked (see
// Decoders). The multi-byte ones follow what Windows calls them: Shift_JIS
// is read as Windows-31J, GBK and GB2312 as code page 936, EUC-KR as 949 and
// Big5 as 950, the supersets every current writer of those names produces.
constexpr Charset kAscii{"US-ASCII", kSingle, nullptr, 20127};
// Kept apart from windows-1252, which differs at bytes 0x80 to 0x9F: under this record they are
// control characters, not curly quotes or the euro sign.
constexpr Charset kLatin1{"ISO-8859-1", kSingle, "ISO-8859-1", 28591};
constexpr Charset kLatin2{"ISO-8859-2", kSingle, "ISO-8859-2", 28592};
constexpr Charset kLatin3{"ISO-8859-3", kSingle, "ISO-8859-3", 28593};
constexpr Charset kLatin4{"ISO-8859-4", kSingle, "ISO-8859-4", 28594};
constexpr Charset kCyrillic{"ISO-8859-5", kSingle, "ISO-8859-5", 28595};
constexpr Charset kArabic{"ISO-8859-6", kSingle, "ISO-8859-6", 28596};
constexpr Charset kGreek{"ISO-8859-7", kSingle, "ISO-8859-7", 28597};
constexpr Charset kHebrew{"ISO-8859-8", kSingle, "ISO-8859-8", 28598};
// The Latin numbers are not the part numbers of ISO 8859: Latin 5 is part 9, Latin 7 is part 13
// and Latin 9 is part 15.
constexpr Charset kLatin5{"ISO-8859-9", kSingle, "ISO-8859-9", 28599};
constexpr Charset kLatin7{"ISO-8859-13", kSingle, "ISO-8859-13", 28603};
constexpr Charset kLatin9{"ISO-8859-15", kSingle, "ISO-8859-15", 28605};
constexpr Charset kKoi8R{"KOI8-R", kSingle, "KOI8-R", 20866};
constexpr Charset kKoi8U{"KOI8-U", kSingle, "KOI8-U", 21866};
constexpr Charset kWin874{"windows-874", kSingle, "CP874", 874};
constexpr Charset kWin1250{"windows-1250", kSingle, "CP1250", 1250};
constexpr Charset kWin1251{"windows-1251", kSingle, "CP1251", 1251};
constexpr Charset kWin1252{"windows-1252", kSingle, "CP1252", 1252};
constexpr Charset kWin1253{"windows-1253", kSingle, "CP1253", 1253};
constexpr Charset kWin1254{"windows-1254", kSingle, "CP1254", 1254};
constexpr Charset kWin1257{"windows-1257", kSingle, "CP1257", 1257};
constexpr Charset kShiftJis{"Shift_JIS", kMulti, "CP932", 932};
constexpr Charset kGbk{"GBK", kMulti, "CP936", 936};
// Not folded into kGbk, since GB18030 has four-byte characters that code page 936 lacks.
constexpr Charset kGb18030{"GB18030", kMulti, "GB18030", 54936};
constexpr Charset kBig5{"Big5", kMulti, "CP950", 950};
constexpr Charset kEucKr{"EUC-KR", kMulti, "CP949", 949};

// A found entry with a null charset is a known name for UTF-8; an unknown name has no entry. Code
// that dereferences charset must check it first.
struct Alias {
    std::string_view name;
    const Charset* charset; // null: UTF-8
};

// Registered names and aliases (IANA character sets), with the spellings
// that XML files are seen to carry. UTF-8 first: nearly every file says so.
constexpr Alias kAliases[] = {
    {"UTF-8", nullptr},
    {"UTF8", nullptr},
    {"ISO-8859-1", &kLatin1},
    {"ISO_8859-1", &kLatin1},
    {"ISO_8859-1:1987", &kLatin1},
    {"ISO8859-1", &kLatin1},
    {"ISO88591", &kLatin1},
    {"iso-ir-100", &kLatin1},
    {"latin1", &kLatin1},
    {"l1", &kLatin1},
    {"IBM819", &kLatin1},
    {"CP819", &kLatin1},
    {"csISOLatin1", &kLatin1},
    {"windows-1252", &kWin1252},
    {"cp1252", &kWin1252},
    {"x-cp1252", &kWin1252},
    {"cswindows1252", &kWin1252},
    {"ISO-8859-15", &kLatin9},
    {"ISO_8859-15", &kLatin9},
    {"ISO8859-15", &kLatin9},
    {"ISO885915", &kLatin9},
    {"Latin-9", &kLatin9},
    {"latin9", &kLatin9},
    {"csISO885915", &kLatin9},
    {"ISO-8859-2", &kLatin2},
    {"ISO_8859-2", &kLatin2},
    {"ISO_8859-2:1987", &kLatin2},
    {"ISO8859-2", &kLatin2},
    {"iso-ir-101", &kLatin2},
    {"latin2", &kLatin2},
    {"l2", &kLatin2},
    {"csISOLatin2", &kLatin2},
    {"windows-1250", &kWin1250},
    {"cp1250", &kWin1250},
    {"x-cp1250", &kWin1250},
    {"cswindows1250", &kWin1250},
    {"US-ASCII", &kAscii},
    {"ASCII", &kAscii},
    {"ANSI_X3.4-1968", &kAscii},
    {"ANSI_X3.4-1986", &kAscii},
    {"iso-ir-6", &kAscii},
    {"ISO_646.irv:1991", &kAscii},
    {"ISO646-US", &kAscii},
    {"us", &kAscii},
    {"IBM367", &kAscii},
    {"cp367", &kAscii},
    {"csASCII", &kAscii},
    {"ISO-8859-3", &kLatin3},
    {"ISO_8859-3", &kLatin3},
    {"ISO_8859-3:1988", &kLatin3},
    {"iso-ir-109", &kLatin3},
    {"latin3", &kLatin3},
    {"l3", &kLatin3},
    {"csISOLatin3", &kLatin3},
    {"ISO-8859-4", &kLatin4},
    {"ISO_8859-4", &kLatin4},
    {"ISO_8859-4:1988", &kLatin4},
    {"iso-ir-110", &kLatin4},
    {"latin4", &kLatin4},
    {"l4", &kLatin4},
    {"csISOLatin4", &kLatin4},
    {"ISO-8859-5", &kCyrillic},
    {"ISO_8859-5", &kCyrillic},
    {"ISO_8859-5:1988", &kCyrillic},
    {"iso-ir-144", &kCyrillic},
    {"cyrillic", &kCyrillic},
    {"csISOLatinCyrillic", &kCyrillic},
    {"ISO-8859-6", &kArabic},
    {"ISO_8859-6", &kArabic},
    {"ISO_8859-6:1987", &kArabic},
    {"iso-ir-127", &kArabic},
    {"ECMA-114", &kArabic},
    {"ASMO-708", &kArabic},
    {"arabic", &kArabic},
    {"csISOLatinArabic", &kArabic},
    {"ISO-8859-7", &kGreek},
    {"ISO_8859-7", &kGreek},
    {"ISO_8859-7:1987", &kGreek},
    {"iso-ir-126", &kGreek},
    {"ELOT_928", &kGreek},
    {"ECMA-118", &kGreek},
    {"greek", &kGreek},
    {"greek8", &kGreek},
    {"csISOLatinGreek", &kGreek},
    {"ISO-8859-8", &kHebrew},
    {"ISO_8859-8", &kHebrew},
    {"ISO_8859-8:1988", &kHebrew},
    {"iso-ir-138", &kHebrew},
    {"hebrew", &kHebrew},
    {"csISOLatinHebrew", &kHebrew},
    {"ISO-8859-9", &kLatin5},
    {"ISO_8859-9", &kLatin5},
    {"ISO_8859-9:1989", &kLatin5},
    {"iso-ir-148", &kLatin5},
    {"latin5", &kLatin5},
    {"l5", &kLatin5},
    {"csISOLatin5", &kLatin5},
    {"ISO-8859-13", &kLatin7},
    {"ISO_8859-13", &kLatin7},
    {"csISO885913", &kLatin7},
    {"KOI8-R", &kKoi8R},
    {"csKOI8R", &kKoi8R},
    {"KOI8-U", &kKoi8U},
    {"csKOI8U", &kKoi8U},
    {"windows-874", &kWin874},
    {"cp874", &kWin874},
    {"TIS-620", &kWin874},
    {"ISO-8859-11", &kWin874},
    {"windows-1251", &kWin1251},
    {"cp1251", &kWin1251},
    {"x-cp1251", &kWin1251},
    {"cswindows1251", &kWin1251},
    {"windows-1253", &kWin1253},
    {"cp1253", &kWin1253},
    {"x-cp1253", &kWin1253},
    {"cswindows1253", &kWin1253},
    {"windows-1254", &kWin1254},
    {"cp1254", &kWin1254},
    {"x-cp1254", &kWin1254},
    {"cswindows1254", &kWin1254},
    {"windows-1257", &kWin1257},
    {"cp1257", &kWin1257},
    {"x-cp1257", &kWin1257},
    {"cswindows1257", &kWin1257},
    {"Shift_JIS", &kShiftJis},
    {"MS_Kanji", &kShiftJis},
    {"csShiftJIS", &kShiftJis},
    {"SJIS", &kShiftJis},
    {"x-sjis", &kShiftJis},
    {"Windows-31J", &kShiftJis},
    {"csWindows31J", &kShiftJis},
    {"cp932", &kShiftJis},
    {"MS932", &kShiftJis},
    {"GBK", &kGbk},
    {"CP936", &kGbk},
    {"MS936", &kGbk},
    {"windows-936", &kGbk},
    {"x-gbk", &kGbk},
    {"GB2312", &kGbk},
    {"csGB2312", &kGbk},
    {"EUC-CN", &kGbk},
    {"GB18030", &kGb18030},
    {"csGB18030", &kGb18030},
    {"Big5", &kBig5},
    {"csBig5", &kBig5},
    {"cn-big5", &kBig5},
    {"x-x-big5", &kBig5},
    {"cp950", &kBig5},
    {"EUC-KR", &kEucKr},
    {"csEUCKR", &kEucKr},
    {"KS_C_5601-1987", &kEucKr},
    {"KS_C_5601-1989", &kEucKr},
    {"KSC_5601", &kEucKr},
    {"iso-ir-149", &kEucKr},
    {"korean", &kEucKr},
    {"csKSC56011987", &kEucKr},
    {"windows-949", &kEucKr},
    {"cp949", &kEucKr},
    {"UHC", &kEucKr},
};

// Changes ASCII letters only, whatever the locale, and takes negative char values, which
// std::tolower does not.
char lower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The sizes must be compared first: std::equal is given no end for b and would read past it if a
// were longer.
bool sameName(std::string_view a, std::string_view b) noexcept
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// Linear, and the first match wins, so a name entered twice would resolve to the earlier entry.
// Null means the name is unknown.
const Alias* aliasNamed(std::string_view name) noexcept
{
    for (const Alias& alias : kAliases) {
        if (sameName(alias.name, name))
            return &alias;
    }
    return nullptr;
}

// Exactly the four characters XML counts as white space; std::isspace would also accept form feed
// and vertical tab.
bool isSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The value of the encoding pseudo-attribute of a declaration's inside (the
// text between "<?xml" and "?>"); empty where there is none or it is
// malformed.
std::string_view declaredName(std::string_view decl) noexcept
{
    // For the inside ` version="1.0" encoding='latin1'`, the first round reads version at 1, its
    // value at 10 and the closing quote at 13. The second starts at 14, reads encoding at 15 and
    // returns the text from 25 up to the quote at 31.
    std::size_t i = 0;
    const auto skipSpace = [&] {
        while (i < decl.size() && isSpace(decl[i]))
            ++i;
    };
    for (;;) {
        skipSpace();
        const std::size_t nameStart = i;
        while (i < decl.size() && !isSpace(decl[i]) && decl[i] != '=')
            ++i;
        const std::string_view attribute = decl.substr(nameStart, i - nameStart);
        skipSpace();
        // Also the normal way out when no encoding is given: at the end of the text the attribute
        // name comes out empty. The bounds test has to precede the look at decl[i].
        if (attribute.empty() || i >= decl.size() || decl[i] != '=')
            return {};
        ++i;
        skipSpace();
        if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\''))
            return {};
        // The value runs to the next quote of the same sort, so a double-quoted value may contain
        // apostrophes.
        const char quote = decl[i++];
        const std::size_t close = decl.find(quote, i);
        if (close == std::string_view::npos)
            return {};
        const std::string_view value = decl.substr(i, close - i);
        // The attribute name is matched with case, unlike the charset name. Whole values are
        // stepped over, so "encoding=" inside another attribute's value is not mistaken for the
        // real one.
        if (attribute == "encoding")
            return value;
        // Past the closing quote, so every round that does not return moves forward and the loop
        // ends. White space before the next attribute is accepted but not required.
        i = close + 1;
    }
}

DetectedEncoding utf8() noexcept
{
    return {};
}

// Unknown names and UTF-8 names give the same result. The mark length is 0 because detectEncoding
// gets here only after finding no byte order mark.
DetectedEncoding byName(std::string_view name) noexcept
{
    const Alias* alias = aliasNamed(name);
    if (alias == nullptr || alias->charset == nullptr)
        return utf8();
    return {{alias->charset->kind, alias->charset}, 0};
}

} // namespace

// Null has two meanings here, UTF-8 or unknown; the alias entry that tells them apart is not
// passed on.
const Charset* charsetNamed(std::string_view name) noexcept
{
    const Alias* alias = aliasNamed(name);
    return alias == nullptr ? nullptr : alias->charset;
}

// Aliases of one charset share a record, so the first hit is as good as any later one: 1252 is
// found at "windows-1252", and "cp1252" would give the same pointer. UTF-8 entries are skipped
// before the dereference.
const Charset* charsetWithCodePage(unsigned codePage) noexcept
{
    for (const Alias& alias : kAliases) {
        if (alias.charset != nullptr && alias.charset->codePage == codePage)
            return alias.charset;
    }
    return nullptr;
}

std::optional<DetectedEncoding> detectEncoding(std::string_view head, bool atEnd) noexcept
{
    // A longer head is cut, so the answer does not depend on how much the caller read. Once the
    // limit is reached, waiting cannot help, and the head is treated as the whole file.
    head = head.substr(0, kEncodingHeadLimit);
    if (head.size() == kEncodingHeadLimit)
        atEnd = true;
    // The cast matters where char is signed: the byte 0xEF would otherwise be compared as -17 and
    // no mark would match.
    const auto starts = [&head](std::initializer_list<unsigned char> bytes) {
        return head.size() >= bytes.size() && std::equal(bytes.begin(), bytes.end(), head.begin(), [](auto b, char c) {
                   return b == static_cast<unsigned char>(c);
               });
    };
    // Four bytes tell a BOM or a "<" in UTF-16 or UTF-32 from everything else.
    if (head.size() < 4 && !atEnd)
        return std::nullopt;
    if (starts({0xEF, 0xBB, 0xBF}))
        return DetectedEncoding{{EncodingKind::Utf8}, 3};
    if (starts({0x00, 0x00, 0xFE, 0xFF}))
        return DetectedEncoding{{EncodingKind::Utf32BE}, 4};
    // Must come before the UTF-16LE mark, whose two bytes FF FE also begin this one.
    if (starts({0xFF, 0xFE, 0x00, 0x00}))
        return DetectedEncoding{{EncodingKind::Utf32LE}, 4};
    if (starts({0xFE, 0xFF}))
        return DetectedEncoding{{EncodingKind::Utf16BE}, 2};
    if (starts({0xFF, 0xFE}))
        return DetectedEncoding{{EncodingKind::Utf16LE}, 2};
    // Without a mark, UTF-16 is recognised by "<?" and not by "<" alone. The third byte separates
    // it from UTF-32LE, where "<" is 3C 00 00 00.
    if (starts({0x3C, 0x00, 0x3F, 0x00}))
        return DetectedEncoding{{EncodingKind::Utf16LE}, 0};
    if (starts({0x00, 0x3C, 0x00, 0x3F}))
        return DetectedEncoding{{EncodingKind::Utf16BE}, 0};
    if (starts({0x3C, 0x00, 0x00, 0x00}))
        return DetectedEncoding{{EncodingKind::Utf32LE}, 0};
    if (starts({0x00, 0x00, 0x00, 0x3C}))
        return DetectedEncoding{{EncodingKind::Utf32BE}, 0};

    constexpr std::string_view kOpen = "<?xml";
    // A sixth byte is needed to see what follows "<?xml". So "<?xm" waits for more unless the file
    // ends there, while "<roo" can no longer become a declaration and is UTF-8 at once.
    if (head.size() <= kOpen.size())
        return atEnd || !kOpen.starts_with(head) ? std::optional(utf8()) : std::nullopt;
    // The white space test keeps out other processing instructions, such as "<?xml-stylesheet".
    if (!head.starts_with(kOpen) || !isSpace(head[kOpen.size()]))
        return utf8();
    const std::size_t close = head.find("?>", kOpen.size());
    if (close == std::string_view::npos)
        return atEnd ? std::optional(utf8()) : std::nullopt;
    // The slice starts at the white space after "<?xml", which declaredName skips. An empty name
    // from a missing or malformed attribute matches no alias and so ends as UTF-8.
    return byName(declaredName(head.substr(kOpen.size(), close - kOpen.size())));
}

// All or nothing: one invalid sequence discards the points gathered before it. Empty text is valid
// and gives an empty vector, so callers must tell that from nullopt.
std::optional<std::vector<char32_t>> utf8CodePoints(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        // The remaining size goes along so that a sequence cut short by the end of text can be
        // recognised without reading beyond it.
        const Utf8Char ch = utf8CharAt(p + i, text.size() - i);
        if (ch.invalid)
            return std::nullopt;
        points.push_back(ch.c);
        i += ch.length;
    }
    return points;
}

} // namespace search
