#pragma once

#include "platform/NativeString.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace search {

// The order in which a folder's entries come: by name, without regard to
// case, as NTFS keeps a folder. A name counts as its UTF-16 code units, each
// mapped through one upper-case table (the simple upper-case mapping of each
// code point of the Basic Multilingual Plane; surrogates, and letters whose
// upper case is no single unit, such as ß, stay as they are), compared unit
// by unit as numbers; a name that begins another comes before it. Names
// that are equal so (they differ in case alone) go by their own units,
// upper case first.
//
// On Linux a name is bytes: valid UTF-8 counts as its characters, and each
// byte that is not part of valid UTF-8 as the lone unit U+DC00 + byte (U+DC80
// to U+DCFF, as Python's "surrogateescape" reads it), so that every name has
// its place and no two names share one.

// The unit's upper case by the table.
char16_t upperUnit(char16_t unit);

// The UTF-16 units a name of bytes counts as.
std::u16string nameUnits(std::string_view bytes);

// What names are compared by: their units upper-cased, each as two bytes,
// high byte first, so that keys compare as the names do (std::string's <).
std::string nameKey(std::u16string_view units);
std::string nameKey(std::string_view bytes);
#ifdef _WIN32
std::string nameKey(std::wstring_view units);
#endif
// As nameKey, appended to key.
void appendNameKey(std::string& key, const platform::NativeString& name);

// Whether name a comes before name b, ties by case included.
bool nameBefore(const platform::NativeString& a, const platform::NativeString& b);

// The name order of a whole folder: the keys of its names kept one after
// the other, and sorted four units at a time, by the next four only where
// those tie, so that names with a long common beginning cost no more than
// others.
class NameSort {
public:
    void add(const platform::NativeString& name);
    std::size_t size() const { return ends_.size(); }
    // The numbers of the names in the order of their adding, in name order.
    // nameOf(i) is the i-th name added, asked for where two keys are equal.
    std::vector<std::uint32_t> order(const std::function<const platform::NativeString&(std::uint32_t)>& nameOf) const;

private:
    struct Item;
    std::uint64_t word(std::uint32_t name, std::size_t depth) const;
    bool endsWithin(std::uint32_t name, std::size_t depth) const;
    void sortFrom(Item* begin, Item* end, std::size_t depth,
                  const std::function<const platform::NativeString&(std::uint32_t)>& nameOf) const;

    std::string keys_;
    std::vector<std::size_t> ends_;
};

} // namespace search
