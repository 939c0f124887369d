#pragma once

#include <cstddef>

namespace search {

// The last byte c in p[0, n), or nullptr: memrchr, which not every C
// library offers.
const void* findLastByte(const void* p, char c, std::size_t n) noexcept;

} // namespace search
