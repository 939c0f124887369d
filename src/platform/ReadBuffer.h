#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace platform {

inline constexpr std::align_val_t kReadBufferAlign{4096};

struct ReadBufferFree {
    void operator()(char* p) const noexcept { ::operator delete[](p, kReadBufferAlign); }
};

// Memory that reads land in. Page-aligned: the kernel copies from the page
// cache faster into a buffer that starts on a cache line than at the
// 16-byte offset malloc gives large blocks (bench/RESULTS.md).
using ReadBuffer = std::unique_ptr<char[], ReadBufferFree>;

inline ReadBuffer makeReadBuffer(std::size_t size)
{
    return ReadBuffer(static_cast<char*>(::operator new[](size, kReadBufferAlign)));
}

} // namespace platform
