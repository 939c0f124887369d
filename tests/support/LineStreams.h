#pragma once

// Streams for the tests of the line searcher and the scans under it: fed in
// blocks, each from a buffer of exactly its size; random ones rich in the
// bytes the line rules give a meaning; printed with those bytes visible.

#include "search/match/LineSearcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace support {

// A block size: the whole stream at once.
inline constexpr std::size_t kWhole = 0;

// Feeds one block from a buffer of exactly its size, so that reading past
// its end shows (under a sanitizer) instead of seeing the next block's bytes.
inline bool feedExact(search::LineSearcher& searcher, const char* data, std::size_t n)
{
    const auto block = std::make_unique<char[]>(n);
    std::copy(data, data + n, block.get());
    return searcher.feed(block.get(), n);
}

// Feeds the stream in blocks of blockSize bytes (0: all at once) and returns
// the verdict; every feed after a hit must keep reporting it.
inline bool searchInBlocks(const std::string& stream, const std::string& needle, std::size_t blockSize)
{
    search::LineSearcher searcher(needle);
    const std::size_t step = blockSize == 0 ? std::max<std::size_t>(stream.size(), 1) : blockSize;
    bool hit = false;
    std::size_t at = 0;
    do {
        const std::size_t n = std::min(step, stream.size() - at);
        const bool now = feedExact(searcher, stream.data() + at, n);
        EXPECT_TRUE(now || !hit) << "a hit was forgotten at offset " << at;
        EXPECT_EQ(now, searcher.found());
        hit = now;
        at += n;
    } while (at < stream.size());
    return hit;
}

// The bytes with every one outside printable ASCII, and the backslash, as
// an escape.
inline std::string printable(const std::string& bytes)
{
    std::string out;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f && c != '\\') {
            out.push_back(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", u);
            out += buf;
        }
    }
    return out;
}

// Random streams over a small alphabet rich in line-rule bytes, so that
// breaks, CRs, cuts and zero bytes fall everywhere, checked against the
// reference under random block splits.
class RandomStreams {
public:
    static constexpr char kCtrlZ = 26;

    explicit RandomStreams(unsigned seed) : rng_(seed) {}

    // Dense streams put a rule byte at every few places; sparse ones make
    // long lines that cross the vector windows with few rule bytes on them.
    char byte(bool dense = true)
    {
        static constexpr char kRules[] = {'\r', '\r', '\n', '\n', kCtrlZ, '\0', '\0'};
        static constexpr char kPlain[] = {'a', 'a', 'a', 'a', 'a', 'a', 'b', 'b', 'b', 'b', 'c', 'c', ' '};
        if (pick(dense ? 20 : 100) < 7)
            return kRules[pick(sizeof kRules)];
        return kPlain[pick(sizeof kPlain)];
    }

    std::string stream()
    {
        const std::size_t roll = pick(10);
        const std::size_t len = roll < 5 ? pick(64) : roll < 9 ? pick(1000) : pick(6000);
        const bool dense = pick(2) == 0;
        std::string s;
        for (std::size_t i = 0; i < len; ++i)
            s.push_back(byte(dense));
        return s;
    }

    // Copies of the needle amid filler, some split by lone CRs, some behind
    // a Ctrl-Z or a break, so that real, hidden and split hits meet within
    // one vector window.
    std::string planted(const std::string& needle)
    {
        static const char* const kBefore[] = {"", "", "\r", "\n", "\r\n", "\x1a", "\x1a\x1a", "\r\x1a"};
        std::string s;
        for (std::size_t piece = 1 + pick(12); piece > 0; --piece) {
            for (std::size_t n = pick(80); n > 0; --n)
                s.push_back(byte(false));
            s += kBefore[pick(std::size(kBefore))];
            std::string copy = needle;
            if (pick(2) == 0)
                copy.insert(pick(copy.size() + 1), pick(4) == 0 ? "\r\r" : "\r");
            s += copy;
        }
        return s;
    }

    // Half the time a piece of the stream with its rule bytes dropped, so
    // that hits are frequent; otherwise random bytes.
    std::string needle(const std::string& stream)
    {
        const std::size_t len = 1 + pick(6);
        std::string n;
        if (!stream.empty() && pick(2) == 0) {
            for (std::size_t at = pick(stream.size()); at < stream.size() && n.size() < len; ++at) {
                const char c = stream[at];
                if (c != '\r' && c != '\n' && c != kCtrlZ)
                    n.push_back(c);
            }
            if (!n.empty())
                return n;
        }
        while (n.size() < len) {
            const char c = byte();
            if (c != '\r' && c != '\n' && c != kCtrlZ)
                n.push_back(c);
        }
        return n;
    }

    std::vector<std::size_t> split(std::size_t total)
    {
        std::vector<std::size_t> sizes;
        const std::size_t mode = pick(4);
        const std::size_t fixed = std::vector<std::size_t>{1, 2, 3, 5, 16, 17, 64, 130, 200, 4096}[pick(10)];
        for (std::size_t left = total; left > 0;) {
            std::size_t n = 0;
            if (mode == 0)
                n = fixed;
            else if (mode == 1)
                n = 1 + pick(8);
            else if (mode == 2)
                n = 1 + pick(std::max<std::size_t>(total, 1));
            else
                n = left;
            n = std::min(n, left);
            sizes.push_back(n);
            left -= n;
        }
        return sizes;
    }

    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

private:
    std::mt19937 rng_;
};

} // namespace support
