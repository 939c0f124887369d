#pragma once

#include "search/match/MatchKernels.h"

#include <gtest/gtest.h>

#include <string>

namespace support {

// Selects a matcher kernel for one scope, then puts the previous one back;
// ok() is false where the processor lacks the kernel.
class KernelChoice {
public:
    explicit KernelChoice(search::MatchKernel kernel)
        : saved_(search::matchKernel())
        , ok_(search::setMatchKernel(kernel))
    {
    }
    ~KernelChoice() { search::setMatchKernel(saved_); }
    KernelChoice(const KernelChoice&) = delete;
    KernelChoice& operator=(const KernelChoice&) = delete;
    bool ok() const { return ok_; }

private:
    search::MatchKernel saved_;
    bool ok_;
};

// A test run with each kernel in turn, skipped where the processor lacks it.
class EveryKernel : public ::testing::TestWithParam<search::MatchKernel> {
protected:
    void SetUp() override
    {
        if (!choice_.ok())
            GTEST_SKIP() << search::kernelName(GetParam()) << " is not offered by this processor";
    }

private:
    KernelChoice choice_{GetParam()};
};

// The kernel's name as the name of its case.
inline std::string kernelParamName(const ::testing::TestParamInfo<search::MatchKernel>& info)
{
    return search::kernelName(info.param);
}

} // namespace support
