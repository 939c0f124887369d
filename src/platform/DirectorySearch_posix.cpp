#include "platform/DirectorySearch.h"

#include "platform/Folders.h"
#include "platform/InOutError.h"

#include <cerrno>
#include <unistd.h>

#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/statfs.h>

namespace platform {

namespace {
bool hasXmlSuffix(std::string_view name)
{
    static constexpr char kSuffix[] = ".xml";
    if (name.size() < 4)
        return false;
    const char* tail = name.data() + name.size() - 4;
    for (int i = 0; i < 4; ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != kSuffix[i])
            return false;
    }
    return true;
}

// File systems whose every call is a round trip to a server or to a process
// of its own (statfs(2)'s f_type).
bool isShareType(long type)
{
    switch (static_cast<unsigned long>(type)) {
    case 0x65735546: // FUSE: sshfs, rclone, gvfs, ntfs-3g...
    case 0x6969:     // NFS
    case 0x517B:     // SMB
    case 0xFE534D42: // SMB2
    case 0xFF534D42: // CIFS
    case 0x01021997: // 9P
    case 0x00C36400: // Ceph
    case 0x5346414F: // AFS
    case 0x6B414653: // kAFS
    case 0x73757245: // Coda
    case 0x0BD00BD0: // Lustre
        return true;
    default:
        return false;
    }
}
} // namespace

// The folder read a few hundred names at a time, not with readdir(3)'s 32
// KiB: the listing hands the names read so far to the workers while it
// reads on, and the first of them go out sooner.
struct DirectorySearch::Listing {
    int fd = -1;
    bool share = false;
    std::size_t at = 0;  // the next entry in buffer
    std::size_t end = 0; // what the last read filled
    alignas(dirent64) char buffer[8192];

    // The next entry, or null at the end of the folder.
    const dirent64* next()
    {
        for (int interrupted = 0;;) {
            while (at < end) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
                at += entry->d_reclen;
                // As readdir(3): a slot without an inode holds no entry.
                if (entry->d_ino != 0)
                    return entry;
            }
            const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
            if (got < 0) {
                // A listing that fails once it has begun must not pass for
                // a complete one.
                if (errno == EINTR && ++interrupted < 100)
                    continue;
                throw EInOutError::fromErrno(errno);
            }
            if (got == 0)
                return nullptr;
            at = 0;
            end = static_cast<std::size_t>(got);
        }
    }
};

void DirectorySearch::ListingDeleter::operator()(Listing* listing) const noexcept
{
    ::close(listing->fd);
    delete listing;
}

bool DirectorySearch::listsName(const NativeString& name)
{
    return hasXmlSuffix(name);
}

DirectorySearch::Listing* DirectorySearch::openListing(const NativeString& folderPrefix)
{
    const int fd = openFolder(folderPrefix);
    if (fd < 0)
        return nullptr;
    auto* listing = new Listing;
    listing->fd = fd;
    struct statfs fs {};
    listing->share = ::fstatfs(fd, &fs) == 0 && isShareType(fs.f_type);
    return listing;
}

int DirectorySearch::folderDescriptor() const noexcept
{
    return listing_ != nullptr ? listing_->fd : -1;
}

bool DirectorySearch::onShare() const noexcept
{
    return listing_ != nullptr && listing_->share;
}

bool DirectorySearch::advance()
{
    for (;;) {
        const dirent64* entry = listing_->next();
        if (entry == nullptr)
            return false;
        const std::string_view name(entry->d_name);
        if (!hasXmlSuffix(name))
            continue;
        switch (entry->d_type) {
        case DT_REG:
            break;
        case DT_LNK:
        case DT_UNKNOWN: {
            // Links are followed; a target that cannot be examined is
            // delivered anyway so that opening it reports why.
            struct stat st {};
            if (::fstatat(listing_->fd, entry->d_name, &st, 0) == 0 && !S_ISREG(st.st_mode))
                continue;
            break;
        }
        default:
            continue;
        }
        name_.assign(name);
        knownRegular_ = entry->d_type == DT_REG;
        return true;
    }
}

} // namespace platform
