#include "platform/core/DirectorySearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <utility>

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
} // namespace

struct DirectorySearch::Listing {
    DIR* dir = nullptr;

    ~Listing()
    {
        if (dir != nullptr)
            ::closedir(dir);
    }
};

DirectorySearch::DirectorySearch() = default;

DirectorySearch::~DirectorySearch() = default;

bool DirectorySearch::start(const std::string& folderPrefix)
{
    close();
    prefix_ = folderPrefix;
    name_.clear();
    auto listing = std::make_unique<Listing>();
    listing->dir = ::opendir(folderPrefix.c_str());
    if (listing->dir == nullptr)
        return false;
    listing_ = std::move(listing);
    if (advance())
        return true;
    close();
    return false;
}

bool DirectorySearch::next()
{
    if (listing_ == nullptr)
        return false;
    return advance();
}

int DirectorySearch::folderDescriptor() const noexcept
{
    return listing_ != nullptr ? ::dirfd(listing_->dir) : -1;
}

void DirectorySearch::close() noexcept
{
    listing_.reset();
}

bool DirectorySearch::advance()
{
    DIR* const dir = listing_->dir;
    // A failing readdir ends the listing like its end does.
    while (const dirent* entry = ::readdir(dir)) {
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
        return true;
    }
    return false;
}

} // namespace platform
