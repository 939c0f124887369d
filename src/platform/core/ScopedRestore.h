#pragma once

namespace platform {

// Puts a process-wide value (a table of system calls, say) back as it was
// when its scope ends; tests replace single calls through it. The core is
// Qt-free, hence not QScopedValueRollback.
template <typename T>
class ScopedRestore {
public:
    explicit ScopedRestore(T& slot) : slot_(slot), saved_(slot) {}
    ~ScopedRestore() { slot_ = saved_; }
    ScopedRestore(const ScopedRestore&) = delete;
    ScopedRestore& operator=(const ScopedRestore&) = delete;

private:
    T& slot_;
    T saved_;
};

} // namespace platform
