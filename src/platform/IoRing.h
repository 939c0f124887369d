#pragma once

#include "platform/FileStamp.h"
#include "platform/ReadBuffer.h"

#include <cstdint>
#include <memory>
#include <string>

struct io_uring_sqe;

namespace platform {

// A thread's io_uring (Linux), used from that thread only: file operations
// queued by their owners, their results handed back to them. An owner that
// goes away leaves its operations to end on their own: what they open is
// closed again and their buffers are freed, however long they take.
class IoRing {
public:
    struct Completion {
        std::uint64_t tag = 0;
        int result = 0;      // >= 0, or -errno
        ReadBuffer buffer;   // a read's buffer, handed back
        bool direct = false; // an open's result is a place in the ring's table
        FileStamp stamp;     // a stamp's, where result is 0
    };
    class Owner {
    public:
        virtual void completed(Completion&& completion) = 0;

    protected:
        ~Owner() = default;
    };

    // The calling thread's, made at its first call, closed when the thread
    // ends. Null where the kernel offers no usable io_uring (too old,
    // switched off by kernel.io_uring_disabled, blocked by a container's
    // seccomp rules).
    static IoRing* forThisThread();
    // The same where it was made already; never makes one.
    static IoRing* madeForThisThread();

    IoRing(const IoRing&) = delete;
    IoRing& operator=(const IoRing&) = delete;
    ~IoRing();

    // A file the ring opened: a descriptor of the process, or with direct a
    // place in the ring's own table. Opens and closes there take no lock
    // that other threads' opens take too, nor do reads count references.
    struct File {
        int handle = -1;
        bool direct = false;
    };

    // Queued, submitted at the next pump(). An operation on a name in a
    // folder keeps `folder` (what holds that descriptor open) until it has
    // ended, so that the descriptor still names that folder when the kernel
    // takes it up. A direct open goes into the ring's own table where it
    // has one (not where the kernel is older than 6.8) and ends with the
    // file's place there, or with -ENFILE when the table is full; the
    // completion tells which table it went into.
    void openAt(Owner* owner, std::uint64_t tag, int folder, const std::string& name, int flags, bool direct,
                std::shared_ptr<const void> keep);
    void read(Owner* owner, std::uint64_t tag, File file, ReadBuffer buffer, unsigned length, std::uint64_t offset);
    // The stamp of the entry name in the folder, as platform::stampAt.
    void stampAt(Owner* owner, std::uint64_t tag, int folder, const std::string& name, bool followLinks, bool fresh,
                 std::shared_ptr<const void> keep);
    void close(Owner* owner, std::uint64_t tag, File file);
    // A file of the ring's table, handed to the process as a descriptor of
    // its own (O_CLOEXEC), which the owner closes; the file stays in the
    // table.
    void install(Owner* owner, std::uint64_t tag, File file);
    // Ends what waits on the file, with -ECANCELED.
    void cancel(File file);

    // Submits what is queued and hands every result that has come to its
    // owner, as long as that brings new ones. Never waits.
    void pump();

    // Readable once a result may have come since the last prepareWait().
    int eventFd() const { return eventFd_; }
    // Before waiting on eventFd(): false when results are already there.
    bool prepareWait();

    void abandon(Owner* owner);
    // Operations not yet ended, their owners gone or not.
    std::size_t inFlight() const { return inFlight_; }

private:
    struct Op;
    struct State;

    IoRing() = default;
    bool init();
    ::io_uring_sqe* nextSqe();
    Op* track(Op* op);
    void finished(Op* op, int result);

    std::unique_ptr<State> state_;
    int eventFd_ = -1;
    std::size_t inFlight_ = 0;
    bool hasTable_ = false;
};

} // namespace platform
