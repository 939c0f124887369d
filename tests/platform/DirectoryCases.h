#pragma once

#include "CoreFixtures.h"
#include "platform/DirectorySearch.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace fixtures {

inline std::vector<std::string> listAll(platform::DirectorySearch& search, const std::string& prefix)
{
    std::vector<std::string> names;
    for (bool more = search.start(prefix); more; more = search.next())
        names.push_back(search.name());
    return names;
}

inline std::vector<std::string> listAll(const std::string& prefix)
{
    platform::DirectorySearch search;
    return listAll(search, prefix);
}

inline std::set<std::string> asSet(const std::vector<std::string>& names)
{
    return {names.begin(), names.end()};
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

} // namespace fixtures
