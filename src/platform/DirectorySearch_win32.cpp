#include "platform/DirectorySearch.h"

#include "platform/Folders.h"
#include "platform/InOutError.h"

#include <windows.h>

#include <memory>
#include <string_view>

namespace platform {

namespace {
// The system has matched the pattern; only folders are passed over, hidden,
// system and read-only files are delivered like any other.
bool deliverable(const WIN32_FIND_DATAW& entry)
{
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
} // namespace

// The system hands the first entry over with the handle; it waits in
// `first` until the frame asks for it.
struct DirectorySearch::Listing {
    HANDLE find = INVALID_HANDLE_VALUE;
    bool share = false;
    WIN32_FIND_DATAW first{};
    bool firstTaken = false;
};

void DirectorySearch::ListingDeleter::operator()(Listing* listing) const noexcept
{
    ::FindClose(listing->find);
    delete listing;
}

bool DirectorySearch::listsName(const NativeString&)
{
    return true;
}

DirectorySearch::Listing* DirectorySearch::openListing(const std::wstring& folderPrefix)
{
    auto listing = std::make_unique<Listing>();
    // FindFirstFileExW without short names and with large batches lists no
    // faster (bench/RESULTS.md).
    const std::wstring folder = extendedPath(folderPrefix);
    listing->find = ::FindFirstFileW(pathIn(folder, L"*.xml").c_str(), &listing->first);
    if (listing->find == INVALID_HANDLE_VALUE)
        return nullptr;
    // "\\?\UNC\server\share\..." or a drive letter that names a network drive.
    constexpr std::wstring_view kUnc = L"\\\\?\\UNC\\";
    listing->share = folder.starts_with(kUnc)
        || (folder.size() >= 6 && ::GetDriveTypeW(folder.substr(4, 3).c_str()) == DRIVE_REMOTE);
    return listing.release();
}

int DirectorySearch::folderDescriptor() const noexcept
{
    return -1;
}

bool DirectorySearch::onShare() const noexcept
{
    return listing_ != nullptr && listing_->share;
}

bool DirectorySearch::advance()
{
    if (!listing_->firstTaken) {
        listing_->firstTaken = true;
        if (deliverable(listing_->first)) {
            name_ = listing_->first.cFileName;
            knownRegular_ = true;
            return true;
        }
    }
    WIN32_FIND_DATAW entry;
    while (::FindNextFileW(listing_->find, &entry)) {
        if (deliverable(entry)) {
            name_ = entry.cFileName;
            knownRegular_ = true;
            return true;
        }
    }
    // A listing that fails once it has begun must not pass for a complete one.
    const DWORD error = ::GetLastError();
    if (error != ERROR_NO_MORE_FILES)
        throw EInOutError::fromCode(static_cast<int>(error));
    return false;
}

} // namespace platform
