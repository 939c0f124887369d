/*
 * Compares the two texts alone, reading no file: plain substring tests decide whether earlier
 * misses carry over.
 */
#include "search/known/Narrowing.h"

#include "search/match/LineSearcher.h"

namespace search {

bool foundNowhere(const SearchText& text)
{
    return !LineSearcher(text.chars).canMatch();
}

bool narrows(const SearchText& earlier, const SearchText& text)
{
    if (foundNowhere(text))
        return true;
    // The empty check must stand by itself, as find() locates an empty string in any text, at 0.
    if (earlier.chars.empty() || text.chars.find(earlier.chars) == std::string::npos)
        return false;
    if (!text.systemBytes)
        return true;
    // A line may hold text through its system bytes alone, so containment of the characters does
    // not suffice.
    return earlier.systemBytes && text.systemBytes->find(*earlier.systemBytes) != std::string::npos;
}

} // namespace search
