/*
 * Watches one folder through overlapped ReadDirectoryChangesW requests that are polled, not waited
 * for. start opens the folder and issues the first request; take collects a completed request,
 * turns its records into changes and issues the next, until it finds one still pending. The system
 * keeps collecting changes for the handle between two requests, so those made meanwhile show up in
 * the next one. Watch owns the handle, the event and the buffer the system writes to, and take
 * drops it once the watch is lost.
 */
#include "platform/FolderWatch.h"

#include "platform/Folders.h"

#include <windows.h>

#include <array>

namespace platform {

namespace {

constexpr DWORD kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_ATTRIBUTES
    | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CREATION
    | FILE_NOTIFY_CHANGE_SECURITY;

} // namespace

struct FolderWatch::Watch {
    std::wstring folder; // extended
    HANDLE handle = INVALID_HANDLE_VALUE;
    OVERLAPPED overlapped{};
    bool pending = false;
    // What the system fills while a request is pending.
    alignas(DWORD) std::array<char, 64 * 1024> buffer{};

    // While a request is pending the system may still write to buffer and overlapped, so it is
    // cancelled and its end awaited before their memory goes away.
    ~Watch()
    {
        if (pending) {
            DWORD ignored = 0;
            ::CancelIoEx(handle, &overlapped);
            ::GetOverlappedResult(handle, &overlapped, &ignored, TRUE);
        }
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
        if (overlapped.hEvent != nullptr)
            ::CloseHandle(overlapped.hEvent);
    }

    bool request()
    {
        ::ResetEvent(overlapped.hEvent);
        pending = ::ReadDirectoryChangesW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), FALSE, kFilter,
                                          nullptr, &overlapped, nullptr)
            != 0;
        return pending;
    }

    // The system may name an entry by its short (8.3) name: the long one,
    // where the entry is still there to ask.
    bool longName(std::wstring& name) const
    {
        if (name.find(L'~') == std::wstring::npos)
            return true;
        const std::wstring path = folder + L"\\" + name;
        std::wstring full(32768, L'\0');
        const DWORD length = ::GetLongPathNameW(path.c_str(), full.data(), static_cast<DWORD>(full.size()));
        // Zero means the lookup failed, as for an entry already removed; a value not below the
        // buffer size is the size needed, not a name's length.
        if (length == 0 || length >= full.size())
            return false;
        full.resize(length);
        name = full.substr(full.find_last_of(L'\\') + 1);
        return true;
    }
};

FolderWatch::FolderWatch() = default;

FolderWatch::~FolderWatch() = default;

bool FolderWatch::start(const NativeString& folderPrefix, int)
{
    watch_.reset();
    auto watch = std::make_unique<Watch>();
    watch->folder = extendedPath(folderPrefix);
    watch->handle = ::CreateFileW(watch->folder.c_str(), FILE_LIST_DIRECTORY,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    watch->overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // On failure the local watch goes out of scope and closes whatever was opened.
    if (watch->handle == INVALID_HANDLE_VALUE || watch->overlapped.hEvent == nullptr || !watch->request())
        return false;
    watch_ = std::move(watch);
    return true;
}

FolderWatch::News FolderWatch::take()
{
    News news;
    while (watch_ && !news.lost) {
        DWORD got = 0;
        if (!::GetOverlappedResult(watch_->handle, &watch_->overlapped, &got, FALSE)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_IO_INCOMPLETE)
                break;
            watch_->pending = false;
            // More changes than the buffer holds.
            if (error == ERROR_NOTIFY_ENUM_DIR)
                news.anything = true;
            else
                news.lost = true;
        } else if (got == 0) {
            // Success with no bytes means the changes could not be recorded in the buffer, so
            // which entries changed is unknown.
            watch_->pending = false;
            news.anything = true;
        } else {
            watch_->pending = false;
            for (DWORD at = 0;;) {
                const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(watch_->buffer.data() + at);
                // FileNameLength counts bytes and the name has no terminating null: 10 bytes make
                // 5 characters.
                std::wstring name(info->FileName, info->FileNameLength / sizeof(WCHAR));
                if (!watch_->longName(name))
                    news.anything = true;
                // A rename arrives as two records, the old name and the new, and so adds two
                // changes.
                news.entries.push_back({std::move(name), info->Action != FILE_ACTION_MODIFIED});
                if (info->NextEntryOffset == 0)
                    break;
                at += info->NextEntryOffset;
            }
        }
        // The next request reuses the buffer, so it is issued only after the records have been
        // copied out.
        if (!news.lost && !watch_->request())
            news.lost = true;
    }
    if (!watch_ || news.lost) {
        news.lost = true;
        watch_.reset();
    }
    return news;
}

} // namespace platform
