/*
 * Walks one folder with readdir and hands out the entries that pass a name check and then a type
 * check. start opens the folder and moves to the first match, next moves on from there, and both
 * leave the scanning to advance, which needs dir_ to be open.
 */
#include "platform/DirectorySearch.h"

#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>

namespace platform {

namespace {
bool hasXmlSuffix(std::string_view name)
{
    static constexpr char kSuffix[] = ".xml";
    // Without this a short name would put tail before the start of its bytes.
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

DirectorySearch::~DirectorySearch()
{
    close();
}

bool DirectorySearch::start(const std::string& folderPrefix)
{
    close();
    name_.clear();
    dir_ = ::opendir(folderPrefix.c_str());
    if (dir_ == nullptr)
        return false;
    if (advance())
        return true;
    // No match: the folder is released at once.
    close();
    return false;
}

bool DirectorySearch::next()
{
    if (dir_ == nullptr)
        return false;
    return advance();
}

void DirectorySearch::close() noexcept
{
    if (dir_ != nullptr) {
        ::closedir(dir_);
        dir_ = nullptr;
    }
}

bool DirectorySearch::advance()
{
    // A failing readdir ends the listing like its end does.
    while (const dirent* entry = ::readdir(dir_)) {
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
            // Flags of 0 make fstatat follow a link, and the name is resolved against the open
            // folder. DT_UNKNOWN comes from file systems that report no type.
            if (::fstatat(::dirfd(dir_), entry->d_name, &st, 0) == 0 && !S_ISREG(st.st_mode))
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
