#pragma once

#include "search/match/MatchKernels.h"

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

} // namespace support
