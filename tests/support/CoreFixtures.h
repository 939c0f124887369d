#pragma once

#include "platform/DirectorySearch.h"
#include "platform/InOutError.h"
#include "platform/TextFile.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace support {

// A fresh folder under the system's temporary folder, removed with all it
// holds when the test ends. Its paths are written in UTF-8; native() makes
// them what the layer takes.
class TempFolder {
public:
    TempFolder()
    {
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        std::random_device seed;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const std::filesystem::path candidate = base / ("such_" + std::to_string(seed()));
            if (std::filesystem::create_directory(candidate))
                path_ = candidate.string();
        }
        if (path_.empty())
            throw std::runtime_error("no temporary folder");
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // The folder's path with its separator, as the directory search takes it.
    std::string prefix() const { return path_ + static_cast<char>(std::filesystem::path::preferred_separator); }
    std::string at(const std::string& name) const { return prefix() + name; }

    std::string file(const std::string& name, const std::string& content) const
    {
        const std::string p = at(name);
        if (!writeFile(p, content))
            throw std::runtime_error("cannot write " + p);
        return p;
    }
    void folder(const std::string& name) const { ASSERT_TRUE(makeDir(at(name))) << name; }

private:
    std::string path_;
};

// A folder holding a.xml ("eins"), listed: the search stands on that entry.
struct ListedFile {
    TempFolder dir;
    std::string path = dir.file("a.xml", "eins");
    platform::DirectorySearch search;

    ListedFile()
    {
        if (!search.start(native(dir.prefix())))
            throw std::runtime_error("a.xml not listed");
    }
};

inline std::string randomBytes(std::size_t n)
{
    std::mt19937 rng(99);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(rng());
    return s;
}

inline std::string readAll(platform::TextFile& f, std::size_t bufSize)
{
    std::vector<char> buf(bufSize);
    std::string out;
    for (;;) {
        const std::size_t n = f.read(buf.data(), buf.size());
        if (n == 0)
            return out;
        out.append(buf.data(), n);
    }
}

// Expects fn to throw EInOutError with the given code and message.
template <typename Fn>
void expectInOutError(Fn fn, int code, const std::string& message)
{
    try {
        fn();
        ADD_FAILURE() << "no EInOutError thrown";
    } catch (const platform::EInOutError& e) {
        EXPECT_EQ(e.code(), code);
        EXPECT_EQ(e.message(), message);
    }
}

} // namespace support
