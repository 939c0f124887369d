#pragma once

#include <cstddef>
#include <string>

namespace platform {

// One file opened read-only (O_RDONLY | O_CLOEXEC | O_NONBLOCK) and read in
// blocks. Every failure throws EInOutError with the mapped errno.
class TextFile {
public:
    static constexpr std::size_t kBlockSize = 256 * 1024;

    TextFile() = default;
    ~TextFile(); // closes silently if still open
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Returns false without holding anything when the path exists but is no
    // regular file (replaced by a folder or FIFO after listing, say).
    bool open(const std::string& path);
    // Up to n bytes; 0 at the end of the file. EINTR is retried.
    std::size_t read(char* buf, std::size_t n);
    // Throws when the system reports a failing close; the descriptor is gone either way.
    void close();
    bool isOpen() const noexcept { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace platform
