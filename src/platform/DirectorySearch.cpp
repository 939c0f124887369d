/*
 * Runs a search through the per-system openListing and advance, where a non-null listing_ means
 * that a search is in progress.
 */
#include "platform/DirectorySearch.h"

namespace platform {

DirectorySearch::DirectorySearch() = default;

DirectorySearch::~DirectorySearch() = default;

bool DirectorySearch::start(const NativeString& folderPrefix)
{
    close();
    prefix_ = folderPrefix;
    name_.clear();
    if (!folderPrefix.empty())
        listing_.reset(openListing(folderPrefix));
    if (listing_ != nullptr && advance())
        return true;
    // Also releases a folder that opened but held no matching entry.
    close();
    return false;
}

bool DirectorySearch::next()
{
    return listing_ != nullptr && advance();
}

void DirectorySearch::close() noexcept
{
    listing_.reset();
}

} // namespace platform
