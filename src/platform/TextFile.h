#pragma once

#include "platform/FileStamp.h"
#include "platform/NativeString.h"

#include <cstddef>
#include <cstdint>

namespace platform {

class DirectorySearch;

// One file opened read-only and read in blocks. Every failure throws
// EInOutError. Linux: O_RDONLY | O_CLOEXEC | O_NONBLOCK, errno mapped by
// meaning. Windows: CreateFileW of the extended path (extendedPath) with
// GENERIC_READ, FILE_SHARE_READ and OPEN_EXISTING, the GetLastError code
// taken as it is.
class TextFile {
public:
    static constexpr std::size_t kBlockSize = 256 * 1024;

    TextFile() = default;
    ~TextFile(); // closes silently if still open
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Returns false without holding anything when the path exists but is no
    // regular file (replaced by a folder or FIFO after listing, say).
    bool open(const NativeString& path);
    // The same for the current entry of a listing, or the entry name of a
    // listed folder: on Linux relative to the folder's descriptor, on
    // Windows by folder prefix and name. An entry the listing saw as a
    // regular file (knownRegular) is opened without following a link and is
    // not looked at again, which on a share saves a round trip: should it
    // have turned into something else meanwhile (a FIFO, a folder), read()
    // finds out and noFile() says so.
    bool open(const DirectorySearch& listing);
    bool open(const NativeString& folderPrefix, int folderDescriptor, const NativeString& name,
              bool knownRegular = false);
    // Up to n bytes; 0 once the system reports the end of the file, however
    // large the file said it was at open (files grow, network and FUSE file
    // systems report stale sizes). Interrupted reads are made again; a read
    // that would block makes the file blocking and is made again.
    std::size_t read(char* buf, std::size_t n);
    // The file opened turned out to be no regular file: read() gave 0.
    bool noFile() const noexcept { return noFile_; }
    // Asks the system to read the whole file ahead; a hint, nothing changes
    // when it is not taken.
    void adviseWillNeed() noexcept;
    // The open file's stamp; fresh as stampAt. False where the system does
    // not tell it.
    bool stamp(bool fresh, FileStamp& stamp) const;
    // Throws when the system reports a failing close; the descriptor is gone either way.
    void close();
    bool isOpen() const noexcept { return handle_ != kNone; }

private:
    static constexpr std::intptr_t kNone = -1;

#ifndef _WIN32
    // Both opens: path relative to the folder descriptor (or AT_FDCWD).
    bool openIn(int folder, const char* path, bool knownRegular = false);
#endif

    // The open file: a descriptor on Linux, a HANDLE on Windows (where -1 is
    // INVALID_HANDLE_VALUE).
    std::intptr_t handle_ = kNone;
    bool noFile_ = false;
};

} // namespace platform
