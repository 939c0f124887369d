#pragma once

// A file fed to the text search as a reader would feed it.

#include "search/text/TextSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

namespace support {

// Feeds the file in blocks of the given size (0: whole), each from a heap
// buffer of exactly its size, then ends it.
inline bool searchInBlocks(search::TextSearch& search, const std::string& file, std::size_t block)
{
    search.reset();
    const std::size_t step = block == 0 ? std::max<std::size_t>(file.size(), 1) : block;
    bool hit = false;
    for (std::size_t at = 0; at < file.size(); at += step) {
        const std::size_t n = std::min(step, file.size() - at);
        const auto buffer = std::make_unique<char[]>(n);
        std::copy_n(file.data() + at, n, buffer.get());
        const bool now = search.feed(buffer.get(), n);
        EXPECT_TRUE(now || !hit) << "a hit was forgotten at offset " << at;
        hit = now;
    }
    const bool found = search.finish();
    EXPECT_TRUE(found || !hit) << "a hit was forgotten at the end";
    return found;
}

// A name of the table as the name of a test case: letters and digits kept,
// everything else an underscore.
inline std::string testName(const char* name)
{
    std::string out(name);
    for (char& c : out) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return out;
}

} // namespace support
