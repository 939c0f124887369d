#pragma once

#include "platform/DirectorySearch.h"
#include "support/CoreFixtures.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace support {

// The names listed in the folder (paths and names in UTF-8).
inline std::vector<std::string> listAll(platform::DirectorySearch& search, const std::string& prefix)
{
    std::vector<std::string> names;
    for (bool more = search.start(native(prefix)); more; more = search.next())
        names.push_back(utf8(search.name()));
    return names;
}

inline std::vector<std::string> listAll(const std::string& prefix)
{
    platform::DirectorySearch search;
    return listAll(search, prefix);
}

#ifdef _WIN32
// The names listed in the folder as the system holds them.
inline std::vector<std::wstring> listAll(const std::wstring& prefix)
{
    platform::DirectorySearch search;
    std::vector<std::wstring> names;
    for (bool more = search.start(prefix); more; more = search.next())
        names.push_back(search.name());
    return names;
}
#endif

inline std::set<std::string> asSet(const std::vector<std::string>& names)
{
    return {names.begin(), names.end()};
}

// Sixty XML files in mixed case of their suffix, each beside a text file;
// returns the XML names.
inline std::set<std::string> mixedFolder(const TempFolder& dir)
{
    std::set<std::string> xmlNames;
    for (int i = 0; i < 60; ++i) {
        std::string name = "f";
        name += std::to_string((i * 37) % 61);
        name += i % 3 == 0 ? ".XML" : ".xml";
        dir.file(name, "<a/>\n");
        xmlNames.insert(name);
        std::string text = "f";
        text += std::to_string(i);
        text += ".txt";
        dir.file(text, "<a/>\n");
    }
    return xmlNames;
}

// Which file names the search delivers. The rows every system agrees on are
// in tst_DirectorySearch.cpp, the others beside each system's own cases.
struct NameCase {
    const char* name;
    std::string fileName;
    bool listed;
};

class NameRule : public ::testing::TestWithParam<NameCase> {};

inline std::string nameCaseName(const ::testing::TestParamInfo<NameCase>& info)
{
    return info.param.name;
}

} // namespace support
