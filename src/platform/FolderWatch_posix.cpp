#include "platform/FolderWatch.h"

#include <cerrno>
#include <string>
#include <unistd.h>

#include <sys/inotify.h>
#include <sys/statfs.h>

namespace platform {

namespace {

// File systems whose every change goes through this system's own calls,
// where inotify sees them (statfs(2)'s f_type). Not FUSE, network file
// systems, overlays (their layers change beneath them) or cluster file
// systems, nor any not named here.
bool changesOnlyHere(long type)
{
    switch (static_cast<unsigned long>(type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // XFS
    case 0x9123683E: // Btrfs
    case 0x01021994: // tmpfs
    case 0x858458F6: // ramfs
    case 0xF2F52010: // F2FS
    case 0x4D44:     // FAT (vfat, msdos)
    case 0x2011BAB0: // exFAT
    case 0x7366746E: // NTFS (ntfs3)
    case 0x5346544E: // NTFS (ntfs)
    case 0x3153464A: // JFS
    case 0x52654973: // ReiserFS
    case 0x482B:     // HFS+
    case 0xCA451A4E: // bcachefs
    case 0x3434:     // NILFS
    case 0x15013346: // UDF
    case 0x9660:     // ISO 9660
    case 0x73717368: // SquashFS
    case 0xE0F5E1E2: // EROFS
        return true;
    default:
        return false;
    }
}

constexpr std::uint32_t kEntryEvents =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::uint32_t kRenames = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::uint32_t kSelfEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

} // namespace

struct FolderWatch::Watch {
    int fd = -1;

    ~Watch() { ::close(fd); }
};

FolderWatch::FolderWatch() = default;

FolderWatch::~FolderWatch() = default;

bool FolderWatch::start(const NativeString&, int folderDescriptor)
{
    watch_.reset();
    struct statfs fs {};
    if (folderDescriptor < 0 || ::fstatfs(folderDescriptor, &fs) != 0 || !changesOnlyHere(fs.f_type))
        return false;
    auto watch = std::make_unique<Watch>();
    watch->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch->fd < 0)
        return false;
    // Through the descriptor: the very folder that was listed, whatever its
    // path names by now.
    const std::string path = "/proc/self/fd/" + std::to_string(folderDescriptor);
    if (::inotify_add_watch(watch->fd, path.c_str(), kEntryEvents | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR) < 0)
        return false;
    watch_ = std::move(watch);
    return true;
}

FolderWatch::News FolderWatch::take()
{
    News news;
    if (!watch_) {
        news.lost = true;
        return news;
    }
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(watch_->fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // Nothing more to tell; anything else and nothing more can be.
            if (got == 0 || errno != EAGAIN)
                news.anything = true;
            break;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                news.anything = true;
            } else if (event->mask & kSelfEvents) {
                news.lost = true;
            } else if (event->len == 0) {
                // The folder itself: its access, say, which every entry's
                // opening depends on.
                news.anything = true;
            } else {
                news.entries.push_back({event->name, (event->mask & kRenames) != 0});
            }
        }
    }
    if (news.lost)
        watch_.reset();
    return news;
}

} // namespace platform
