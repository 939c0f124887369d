#pragma once

#include <string>
#include <string_view>

namespace support {

// The line rules spelled out the slow, obvious way, to check the fast
// searcher against: drop every CR, split at LF, cut each line at its first
// Ctrl-Z, look for the needle in each line.
inline bool holdsNeedle(std::string_view stream, std::string_view needle)
{
    if (needle.empty())
        return false;
    std::string text;
    for (const char c : stream) {
        if (c != '\r')
            text.push_back(c);
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::size_t cut = line.find('\x1a');
        if (cut != std::string::npos)
            line.resize(cut);
        if (line.find(needle) != std::string::npos)
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

} // namespace support
