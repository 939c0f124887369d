/*
 * Walks one folder with readdir and delivers the names that end in .xml and are, or may be,
 * regular files. openListing opens the folder and hands its stream to a Listing, which owns it
 * until the deleter runs. Each advance moves to the next match and leaves it in name_ and
 * knownRegular_, or returns false at the end.
 */
#include "platform/core/DirectorySearch.h"

#include "platform/core/Folders.h"
#include "platform/core/InOutError.h"

#include <cerrno>
#include <unistd.h>

#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>

namespace platform {

namespace {
// Ignores case for ASCII letters only, whatever the locale: "A.XML" matches, and so does the bare
// name ".xml".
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
} // namespace

struct DirectorySearch::Listing {
    DIR* dir = nullptr;
};

// closedir also closes the descriptor, which belongs to the stream since fdopendir succeeded.
void DirectorySearch::ListingDeleter::operator()(Listing* listing) const noexcept
{
    ::closedir(listing->dir);
    delete listing;
}

DirectorySearch::Listing* DirectorySearch::openListing(const NativeString& folderPrefix)
{
    const int fd = openFolder(folderPrefix);
    DIR* const dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (dir == nullptr) {
        // A failed fdopendir does not take over the descriptor, so it is closed here.
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    return new Listing{dir};
}

int DirectorySearch::folderDescriptor() const noexcept
{
    return listing_ != nullptr ? ::dirfd(listing_->dir) : -1;
}

bool DirectorySearch::advance()
{
    DIR* const dir = listing_->dir;
    for (int interrupted = 0;;) {
        // readdir returns null both at the end and on an error; only errno, cleared beforehand,
        // tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            // A listing that fails once it has begun must not pass for a
            // complete one.
            if (errno == EINTR && ++interrupted < 100)
                continue;
            if (errno != 0)
                throw EInOutError::fromErrno(errno);
            return false;
        }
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
            if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && !S_ISREG(st.st_mode))
                continue;
            break;
        }
        default:
            continue;
        }
        name_.assign(name);
        // Stays false for links and unknown types, even when fstatat has just found a regular file
        // behind them.
        knownRegular_ = entry->d_type == DT_REG;
        return true;
    }
}

} // namespace platform
