#pragma once

// A folder's names in the order a run must give them: without regard to
// case, by upper-cased UTF-16 units, names that differ in case alone upper
// case first. Written down by hand from the units, not computed.

#include <string>
#include <vector>

namespace support {

struct OrderedName {
    std::string bytes; // UTF-8, or raw bytes where marked
    bool caseTwin;     // differs from another name in case alone
    bool notUtf8 = false;
};

inline const std::vector<OrderedName>& namesInOrder()
{
    static const std::vector<OrderedName> names = {
        {"!.xml", false},                // 0x21
        {"-.xml", false},                // 0x2D
        {"10.xml", false},               // digits one by one: "1" before "9"
        {"9.xml", false},                //
        {"ab.xml", false},               // "." (0x2E) before "C"
        {"ABC.xml", true},               // equal without case: upper case first
        {"Abc.xml", true},               //
        {"abc.xml", true},               //
        {"d.xml", false},                // a name that begins another comes first
        {"d.xml.xml", false},            //
        {"I.xml", true},                 // I, i and the dotless i (U+0131) are one letter
        {"i.xml", true},                 //
        {"\xC4\xB1.xml", true},          //
        {"ss.xml", false},               // "SS" before "ß", which has no single upper unit
        {"y.xml", false},                //
        {"Z.xml", true},                 //
        {"z.xml", true},                 //
        {"_.xml", false},                // "_" (0x5F) after every letter (at most 0x5A)
        {"\xC3\x84.xml", true},          // Ä (U+00C4)
        {"\xC3\xA4.xml", true},          // ä, upper case Ä
        {"\xC3\xB6.xml", false},         // ö: Ö (U+00D6)
        {"\xC3\xBC.xml", false},         // ü: Ü (U+00DC)
        {"\xC3\x9F.xml", false},         // ß stays U+00DF
        {"\xC4\xB0.xml", false},         // İ (U+0130) is no I
        {"\xCE\xA3.xml", true},          // Σ (U+03A3)
        {"\xCF\x82.xml", true},          // final sigma ς, upper case Σ
        {"\xCF\x83.xml", true},          // σ, upper case Σ
        {"\xE1\xBA\x9E.xml", false},     // capital ẞ (U+1E9E), not ß's upper case
        {"\xF0\x9F\x98\x80.xml", false}, // emoji U+1F600: the units D83D DE00
        {"\xC3.xml", false, true},       // a cut sequence: the byte as U+DCC3
        {"\xE4.xml", false, true},       // Latin-1 ä: U+DCE4
        {"\xFF.xml", false, true},       // U+DCFF
        {"\xEF\xBD\x81.xml", false},     // fullwidth a (U+FF41), upper U+FF21: after the surrogates
    };
    return names;
}

} // namespace support
