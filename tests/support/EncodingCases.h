#pragma once

// One table of files in many encodings, the search text, and whether the
// file is listed: the engine runs it through its searcher and both readers,
// the window through a real search on each system.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

struct EncodingCase {
    const char* name;
    std::string text;    // the search text, UTF-8
    std::string content; // the file's bytes
    bool listed;         // where the system writes text in UTF-8 (Linux)
    // Where the system writes text in windows-1252 (Windows in a western
    // locale): the byte match of that code page's bytes. Set for every file
    // whose verdict depends on the code page, so that a system with another
    // one leaves it out.
    std::optional<bool> listedInAnsi1252 = std::nullopt;

    bool listedWhereSystemBytesAre1252() const { return listedInAnsi1252.value_or(listed); }
};

namespace encoded {

// UTF-16 and UTF-32 from text, with or without a byte order mark.
inline std::string utf16(std::u16string_view text, bool bigEndian, bool bom)
{
    std::string out;
    const auto put = [&](char16_t u) {
        const char hi = static_cast<char>(u >> 8);
        const char lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    };
    if (bom)
        put(0xFEFF);
    for (const char16_t u : text)
        put(u);
    return out;
}

inline std::string utf32(std::u32string_view text, bool bigEndian, bool bom)
{
    std::string out;
    const auto put = [&](char32_t c) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>(c >> (bigEndian ? 24 - 8 * i : 8 * i)));
    };
    if (bom)
        put(0xFEFF);
    for (const char32_t c : text)
        put(c);
    return out;
}

inline std::string declared(const char* encoding, std::string_view body)
{
    return std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\n" + std::string(body);
}

} // namespace encoded

inline const std::vector<EncodingCase>& encodingCases()
{
    using namespace encoded;
    // "Müller" in the single-byte encodings of western Europe.
    const std::string mueller1252 = "<name>M\xfcller</name>\n";
    static const std::vector<EncodingCase> cases = {
        // UTF-8, said or not.
        {"utf8 without declaration", "Müller", "<name>Müller</name>\n", true},
        {"utf8 with BOM", "Müller", "\xef\xbb\xbf<name>Müller</name>\n", true},
        {"utf8 declared", "Größe", declared("UTF-8", "<g>Größe</g>\n"), true},
        {"utf8 declared in lower case", "Größe", declared("utf-8", "<g>Größe</g>\n"), true},
        {"utf8 ascii text", "name", "<name>Müller</name>\n", true},
        // Single-byte encodings by their declaration and aliases.
        {"latin1 declared", "Müller", declared("ISO-8859-1", mueller1252), true},
        {"latin1 by alias", "Müller", declared("latin1", mueller1252), true},
        {"latin1 by registered alias", "Müller", declared("ISO_8859-1", mueller1252), true},
        {"latin1 in single quotes", "Müller", "<?xml version='1.0' encoding='iso-8859-1'?>\n" + mueller1252, true},
        {"latin1 ascii text", "ller", declared("ISO-8859-1", mueller1252), true},
        // The byte match of the system's bytes still counts where the
        // declaration is wrong; on Windows those bytes are not UTF-8.
        {"latin1 declared but written in utf8", "Müller", declared("ISO-8859-1", "<name>Müller</name>\n"), true, false},
        {"latin2 declared", "Łódź",
         declared("ISO-8859-2",
                  "<ort>\xa3\xf3"
                  "d\xbc</ort>\n"),
         true},
        {"latin9 euro", "10 €", declared("ISO-8859-15", "<preis>10 \xa4</preis>\n"), true},
        {"latin1 cannot hold the euro", "€", declared("ISO-8859-1", "<preis>10 \xa4</preis>\n"), false},
        {"latin1 cannot hold Ł", "Łódź",
         declared("ISO-8859-1",
                  "<ort>\xa3\xf3"
                  "d\xbc</ort>\n"),
         false},
        {"latin1 holds part of a latin2 text", "ód",
         declared("ISO-8859-1",
                  "<ort>\xa3\xf3"
                  "d\xbc</ort>\n"),
         true},
        {"windows-1250 declared", "Łódź",
         declared("windows-1250",
                  "<ort>\xa3\xf3"
                  "d\x9f</ort>\n"),
         true},
        {"windows-1252 declared", "Müller", declared("windows-1252", mueller1252), true},
        {"windows-1252 by alias", "Müller", declared("CP1252", mueller1252), true},
        {"windows-1252 euro", "10 €", declared("windows-1252", "<preis>10 \x80</preis>\n"), true},
        {"windows-1252 without declaration", "Müller", mueller1252, false, true},
        {"unknown name counts as utf8", "Müller", declared("x-unbekannt", "<name>Müller</name>\n"), true},
        {"unknown name over windows-1252 bytes", "Müller", declared("x-unbekannt", mueller1252), false, true},
        {"utf16 named in a single-byte file", "Müller", declared("UTF-16", "<name>Müller</name>\n"), true},
        // UTF-16 and UTF-32, by byte order mark or by "<?xm".
        {"utf16le with BOM", "Müller", utf16(u"<name>Müller</name>\n", false, true), true},
        {"utf16be with BOM", "Müller", utf16(u"<name>Müller</name>\n", true, true), true},
        {"utf16le without BOM", "Müller", utf16(u"<?xml version=\"1.0\"?>\n<name>Müller</name>\n", false, false), true},
        {"utf16be without BOM", "Müller", utf16(u"<?xml version=\"1.0\"?>\n<name>Müller</name>\n", true, false), true},
        {"utf16 ascii text", "ller", utf16(u"<name>Müller</name>\n", false, true), true},
        {"utf32le with BOM", "Müller", utf32(U"<name>Müller</name>\n", false, true), true},
        {"utf32be with BOM", "Müller", utf32(U"<name>Müller</name>\n", true, true), true},
        {"utf32le without BOM", "Müller", utf32(U"<?xml version=\"1.0\"?>\n<name>Müller</name>\n", false, false), true},
        {"utf32be without BOM", "Müller", utf32(U"<?xml version=\"1.0\"?>\n<name>Müller</name>\n", true, false), true},
        {"utf16 surrogate pair", "Gruß 😀", utf16(u"<t>Gruß 😀</t>\n", false, true), true},
        // Only characters count in UTF-16: U+6100 U+0062 holds the bytes of "ab".
        {"utf16 misaligned bytes", "ab", utf16(u"\u6100\u0062", false, true), false},
        {"utf16 text across two lines", "Müller", utf16(u"<a>Mül\nler</a>", false, true), false},
        {"utf16 lone CR dropped", "Müller", utf16(u"<a>Mül\rler</a>", false, true), true},
        {"utf16 CR LF lines", "Müller", utf16(u"<a>\r\n<b>Müller</b>\r\n", true, true), true},
        {"utf16 Ctrl-Z cuts the line", "Müller", utf16(u"<a>\u001aMüller</a>", false, true), false},
        {"utf16 Ctrl-Z after the text", "Müller", utf16(u"<a>Müller\u001a</a>", false, true), true},
        {"utf16 Ctrl-Z cuts its line only", "Müller", utf16(u"\u001ax\nMüller", false, true), true},
        {"utf16 lone surrogate inside", "abcd",
         utf16(u"ab\xd800"
               u"cd",
               false, true),
         false},
        {"utf16 lone surrogate beside", "cd",
         utf16(u"ab\xd800"
               u"cd",
               false, true),
         true},
        {"utf16 odd last byte", "Müller", utf16(u"Müller", false, true) + "x", true},
        // The byte order mark wins over what the declaration says.
        {"utf16 BOM over declared latin1", "Müller",
         utf16(u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<name>Müller</name>\n", false, true), true},
        {"utf8 BOM over declared latin1", "Müller", "\xef\xbb\xbf" + declared("ISO-8859-1", "<name>Müller</name>\n"),
         true},
        {"utf8 BOM over declared latin1, latin1 bytes", "Müller", "\xef\xbb\xbf" + declared("ISO-8859-1", mueller1252),
         false, true},
        // Bytes invalid in the encoding match nothing and stop nothing.
        {"invalid utf8 around the text", "Müller", "\xc3\x28 <n>Müller</n> \xa0\xa1\n", true},
        {"invalid utf8 inside the text", "Müller", "<n>Mü\xffller</n>\n", false},
        {"invalid utf8 then a later line", "Müller", "\xc0\xfd\xff\n<n>Müller</n>\n", true},
        // A multi-byte legacy encoding is decoded in order.
        {"shift_jis declared", "日本語", declared("Shift_JIS", "<t>\x93\xfa\x96{\x8c\xea</t>\n"), true},
        {"shift_jis by alias", "日本語", declared("sjis", "<t>\x93\xfa\x96{\x8c\xea</t>\n"), true},
        // Where the system writes text in Shift_JIS, its bytes find this.
        {"shift_jis misaligned bytes", "日本", declared("Shift_JIS", "<t>\x81\x93\xfa\x96{</t>\n"), false, false},
        {"shift_jis invalid bytes", "日本語", declared("Shift_JIS", "<t>\x81\n\x93\xfa\x96{\x8c\xea</t>\n"), true},
        {"shift_jis ascii text", "t>", declared("Shift_JIS", "<t>\x93\xfa\x96{\x8c\xea</t>\n"), true},
        {"gbk declared", "中文", declared("GBK", "<t>\xd6\xd0\xce\xc4</t>\n"), true},
        // Character references are not decoded.
        {"character reference not decoded", "Müller", "<n>M&#252;ller</n>\n", false},
        {"character reference as written", "&#252;", "<n>M&#252;ller</n>\n", true},
    };
    return cases;
}

} // namespace support
