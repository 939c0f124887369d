/*
 * Puts file names in order without regard to case, through keys: strings of bytes whose plain
 * comparison gives the order. A name is taken as UTF-16 units, each unit is replaced through an
 * upper-case table and written as two bytes. nameBefore() builds the keys of two names and
 * compares them. NameSort keeps the keys of a whole folder end to end in one buffer as add() is
 * called, and order() then sorts their numbers by eight key bytes at a time, looking further only
 * among names that still tie. Names with equal keys are ordered by the names themselves in both.
 */
#include "search/feed/NameOrder.h"

#include "search/text/Utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace search {

namespace {

// The units first, first + step and so on, count of them, each with its upper case delta away. A
// run {0x61, 26, 0xFFE0, 1} would take 0x61 to 0x10041, cut to 0x41.
struct UpperRun {
    char16_t first;
    char16_t count;
    char16_t delta; // added modulo 2^16
    char16_t step;
};

constexpr UpperRun kUpperRuns[] = {
#include "search/feed/detail/UpperCaseRuns.h"
};

// One unit for each of the 2^16, as NTFS keeps its upper-case table.
constexpr std::array<char16_t, 0x10000> makeUpperTable()
{
    std::array<char16_t, 0x10000> table{};
    // Units in no run stay as they are.
    for (std::size_t unit = 0; unit < table.size(); ++unit)
        table[unit] = static_cast<char16_t>(unit);
    for (const UpperRun& run : kUpperRuns) {
        for (unsigned k = 0; k < run.count; ++k) {
            const unsigned unit = run.first + k * run.step;
            table[unit] = static_cast<char16_t>(unit + run.delta);
        }
    }
    return table;
}

constexpr std::array<char16_t, 0x10000> kUpper = makeUpperTable();

void appendUnit(std::string& key, char16_t unit)
{
    const char16_t upper = kUpper[unit];
    // High byte first, so that bytes compare as the units do: 0x00FF gives 00 FF, before 01 00 for
    // 0x0100.
    key.push_back(static_cast<char>(upper >> 8));
    key.push_back(static_cast<char>(upper & 0xFF));
}

} // namespace

char16_t upperUnit(char16_t unit)
{
    return kUpper[unit];
}

std::u16string nameUnits(std::string_view bytes)
{
    std::u16string units;
    units.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t at = 0; at < bytes.size();) {
        const Utf8Char ch = utf8CharAt(p + at, bytes.size() - at);
        if (ch.invalid) {
            // An invalid byte becomes a unit of its own, 0xFF for one 0xDCFF, so names that differ
            // only in such bytes keep different keys.
            units.push_back(static_cast<char16_t>(0xDC00 + p[at]));
            ++at;
            continue;
        }
        at += ch.length;
        const char32_t code = ch.c;
        if (code < 0x10000) {
            units.push_back(static_cast<char16_t>(code));
        } else {
            // A surrogate pair: U+1F600 leaves 0xF600, which gives 0xD83D and 0xDE00.
            units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        }
    }
    return units;
}

namespace {

// Plain char only for ASCII: where char is signed, a byte such as 0xE9 would be widened to 0xFFE9.
template <typename Unit>
void appendUnits(std::string& key, std::basic_string_view<Unit> units)
{
    for (const Unit unit : units)
        appendUnit(key, static_cast<char16_t>(unit));
}

void appendBytes(std::string& key, std::string_view bytes)
{
    // ASCII names, the usual ones, without going through UTF-16.
    const bool ascii =
        std::all_of(bytes.begin(), bytes.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
    if (ascii)
        appendUnits(key, bytes);
    else
        appendUnits(key, std::u16string_view(nameUnits(bytes)));
}

} // namespace

std::string nameKey(std::u16string_view units)
{
    std::string key;
    appendUnits(key, units);
    return key;
}

std::string nameKey(std::string_view bytes)
{
    std::string key;
    appendBytes(key, bytes);
    return key;
}

#ifdef _WIN32
std::string nameKey(std::wstring_view units)
{
    std::string key;
    appendUnits(key, units);
    return key;
}

void appendNameKey(std::string& key, const platform::NativeString& name)
{
    appendUnits(key, std::wstring_view(name));
}
#else
void appendNameKey(std::string& key, const platform::NativeString& name)
{
    appendBytes(key, name);
}
#endif

bool nameBefore(const platform::NativeString& a, const platform::NativeString& b)
{
    const std::string keyA = nameKey(a);
    const std::string keyB = nameKey(b);
    return keyA != keyB ? keyA < keyB : a < b;
}

// The word is that of the depth being sorted, so that comparing two items touches no key.
struct NameSort::Item {
    std::uint64_t word;
    std::uint32_t name;
};

// Names are numbered from 0 in the order added; a key begins where the one before it ends.
void NameSort::add(const platform::NativeString& name)
{
    appendNameKey(keys_, name);
    ends_.push_back(keys_.size());
}

// Eight bytes of the name's key from byte 8 * depth on, as a number; past
// the key's end zeros, which sort first, as no unit is 0.
std::uint64_t NameSort::word(std::uint32_t name, std::size_t depth) const
{
    const std::size_t begin = name == 0 ? 0 : ends_[name - 1];
    const std::size_t at = begin + 8 * depth;
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 8; ++i)
        word = word << 8 | (at + i < ends_[name] ? static_cast<unsigned char>(keys_[at + i]) : 0U);
    return word;
}

// Whether the key ends before the word at depth does: then every key with
// the same word there is the same key.
bool NameSort::endsWithin(std::uint32_t name, std::size_t depth) const
{
    // A key of exactly 8 bytes does not end within depth 0: a longer one may share that word. At
    // depth 1 its word is 0, and it does.
    const std::size_t begin = name == 0 ? 0 : ends_[name - 1];
    return ends_[name] - begin < 8 * (depth + 1);
}

// The result holds at each place the number of the name there. nameOf is asked only for names with
// equal keys, two at once, so both references must stay valid together.
std::vector<std::uint32_t>
NameSort::order(const std::function<const platform::NativeString&(std::uint32_t)>& nameOf) const
{
    std::vector<Item> items(size());
    for (std::uint32_t i = 0; i < items.size(); ++i)
        items[i].name = i;
    sortFrom(items.data(), items.data() + items.size(), 0, nameOf);
    std::vector<std::uint32_t> order(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        order[i] = items[i].name;
    return order;
}

// Sorts names whose keys agree before byte 8 * depth.
void NameSort::sortFrom(Item* begin, Item* end, std::size_t depth,
                        const std::function<const platform::NativeString&(std::uint32_t)>& nameOf) const
{
    bool same = true;
    for (Item* item = begin; item != end; ++item) {
        item->word = word(item->name, depth);
        same = same && item->word == begin->word;
    }
    // Names that share these units, as a folder's often do, need no sort here.
    if (!same)
        std::sort(begin, end, [](const Item& a, const Item& b) { return a.word < b.word; });
    // Deeper sorting rewrites the words of its own run only; the runs after it still hold those of
    // this depth.
    for (Item* run = begin; run != end;) {
        Item* next = run + 1;
        while (next != end && next->word == run->word)
            ++next;
        if (next - run > 1) {
            // Equal keys: ordered by the names themselves.
            if (endsWithin(run->name, depth))
                std::sort(run, next, [&](const Item& a, const Item& b) { return nameOf(a.name) < nameOf(b.name); });
            else
                sortFrom(run, next, depth + 1, nameOf);
        }
        run = next;
    }
}

} // namespace search
