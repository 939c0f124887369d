#include "platform/core/DirectorySearch.h"

#include <windows.h>

#include <utility>

namespace platform {

namespace {
// The system has matched the pattern; only folders are passed over, hidden,
// system and read-only files are delivered like any other.
bool deliverable(const WIN32_FIND_DATAA& entry)
{
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
} // namespace

struct DirectorySearch::Listing {
    HANDLE find = INVALID_HANDLE_VALUE;

    ~Listing()
    {
        if (find != INVALID_HANDLE_VALUE)
            ::FindClose(find);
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
    WIN32_FIND_DATAA entry;
    listing->find = ::FindFirstFileA((folderPrefix + "*.xml").c_str(), &entry);
    if (listing->find == INVALID_HANDLE_VALUE)
        return false;
    listing_ = std::move(listing);
    if (deliverable(entry)) {
        name_ = entry.cFileName;
        return true;
    }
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
    return -1;
}

void DirectorySearch::close() noexcept
{
    listing_.reset();
}

bool DirectorySearch::advance()
{
    // A failing FindNextFileA ends the listing like its end does.
    WIN32_FIND_DATAA entry;
    while (::FindNextFileA(listing_->find, &entry)) {
        if (deliverable(entry)) {
            name_ = entry.cFileName;
            return true;
        }
    }
    return false;
}

} // namespace platform
