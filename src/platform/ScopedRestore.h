#pragma once

#include <type_traits>
#include <utility>

namespace platform {

// The one form of every test seam: a process-wide slot (a table of system
// calls, a hook) replaced for one scope and put back as it was when the
// scope ends. The core is Qt-free, hence not QScopedValueRollback.
template <typename T>
class ScopedRestore {
public:
    explicit ScopedRestore(T& slot) : slot_(slot), saved_(slot) {}
    ScopedRestore(T& slot, std::type_identity_t<T> replacement)
        : slot_(slot)
        , saved_(std::exchange(slot, std::move(replacement)))
    {
    }
    ~ScopedRestore() { slot_ = std::move(saved_); }
    ScopedRestore(const ScopedRestore&) = delete;
    ScopedRestore& operator=(const ScopedRestore&) = delete;

private:
    T& slot_;
    T saved_;
};

} // namespace platform
