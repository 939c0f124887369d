// A worker's own credentials are a copy: every id, capability and flag the
// thread had stays as it was.

#include "platform/ThreadCredentials.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <fstream>
#include <string>
#include <thread>

namespace {

// The lines of /proc/thread-self/status that tell what a thread may do.
std::string rights()
{
    std::ifstream status("/proc/thread-self/status");
    std::string kept;
    for (std::string line; std::getline(status, line);) {
        for (const char* key : {"Uid:", "Gid:", "Groups:", "Cap", "NoNewPrivs:", "Seccomp:"}) {
            if (line.starts_with(key))
                kept += line + '\n';
        }
    }
    return kept + "keepcaps " + std::to_string(::prctl(PR_GET_KEEPCAPS, 0, 0, 0, 0));
}

TEST(ThreadCredentials, OwnCopyKeepsEveryRight)
{
    for (const int keep : {0, 1}) {
        std::thread([keep] {
            ASSERT_EQ(::prctl(PR_SET_KEEPCAPS, keep, 0, 0, 0), 0);
            const std::string before = rights();
            EXPECT_NE(before.find("Uid:"), std::string::npos);
            platform::useOwnCredentials();
            EXPECT_EQ(rights(), before);
        }).join();
    }
}

} // namespace
