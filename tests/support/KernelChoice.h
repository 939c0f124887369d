#pragma once

#include "platform/core/MatchKernels.h"

namespace support {

// Selects a matcher kernel for one scope, then puts the previous one back;
// ok() is false where the processor lacks the kernel.
class KernelChoice {
public:
    explicit KernelChoice(platform::MatchKernel kernel)
        : saved_(platform::matchKernel()), ok_(platform::setMatchKernel(kernel))
    {
    }
    ~KernelChoice() { platform::setMatchKernel(saved_); }
    KernelChoice(const KernelChoice&) = delete;
    KernelChoice& operator=(const KernelChoice&) = delete;
    bool ok() const { return ok_; }

private:
    platform::MatchKernel saved_;
    bool ok_;
};

} // namespace support
