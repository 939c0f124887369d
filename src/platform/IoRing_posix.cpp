#include "platform/IoRing.h"

#include <fcntl.h>
#include <liburing.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace platform {

namespace {
constexpr unsigned kEntries = 256;
// Direct opens: a worker holds its window's files and what older runs left
// in flight; past that, files are opened into the process's table.
constexpr unsigned kTable = 512;
// IORING_OP_FIXED_FD_INSTALL (Linux 6.8), which liburing before 2.6 does
// not name.
constexpr int kOpFixedFdInstall = 54;
} // namespace

struct IoRing::Op {
    enum class Kind { Open, Read, Close, Install, Cancel, Stamp };

    Kind kind = Kind::Open;
    Owner* owner = nullptr;
    std::uint64_t tag = 0;
    bool direct = false; // an open into the ring's table
    std::string name;    // an open's path, alive until the kernel has taken it
    ReadBuffer buffer;
    std::shared_ptr<const void> keep;    // the folder the name is in
    std::unique_ptr<struct statx> got{}; // a stamp's, filled by the kernel
    Op* prev = nullptr;
    Op* next = nullptr;
};

struct IoRing::State {
    io_uring ring{};
    Op live; // the operations in flight, a ring of Op around this one
};

namespace {
struct ThreadRing {
    std::unique_ptr<IoRing> ring;
    bool tried = false;
};
thread_local ThreadRing threadRing;
} // namespace

IoRing* IoRing::forThisThread()
{
    ThreadRing& mine = threadRing;
    if (!mine.tried) {
        mine.tried = true;
        std::unique_ptr<IoRing> made(new IoRing);
        if (made->init())
            mine.ring = std::move(made);
    }
    return mine.ring.get();
}

IoRing* IoRing::madeForThisThread()
{
    return threadRing.ring.get();
}

// When the thread ends: the kernel cancels what is still in flight once the
// ring is closed, so the operations' memory can go with it.
IoRing::~IoRing()
{
    if (!state_)
        return;
    io_uring_queue_exit(&state_->ring);
    ::close(eventFd_);
    Op& live = state_->live;
    while (live.next != &live) {
        Op* op = live.next;
        live.next = op->next;
        delete op;
    }
}

bool IoRing::init()
{
    auto state = std::make_unique<State>();
    state->live.prev = state->live.next = &state->live;
    io_uring_params params{};
    // Only its thread submits; older kernels do not know the flag.
    params.flags = IORING_SETUP_SINGLE_ISSUER;
    if (io_uring_queue_init_params(kEntries, &state->ring, &params) < 0) {
        params = {};
        if (io_uring_queue_init_params(kEntries, &state->ring, &params) < 0)
            return false;
    }
    // The operations used. A file in the ring's table must be one that can
    // be handed to the process, so that what it is can be looked at.
    bool usable = true;
    bool installs = false;
    if (io_uring_probe* probe = io_uring_get_probe_ring(&state->ring)) {
        for (const int op :
             {IORING_OP_OPENAT, IORING_OP_READ, IORING_OP_CLOSE, IORING_OP_ASYNC_CANCEL, IORING_OP_STATX})
            usable = usable && io_uring_opcode_supported(probe, op);
        installs = io_uring_opcode_supported(probe, kOpFixedFdInstall);
        io_uring_free_probe(probe);
    } else {
        usable = false;
    }
    const int event = usable ? ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1;
    if (event < 0 || io_uring_register_eventfd(&state->ring, event) < 0) {
        if (event >= 0)
            ::close(event);
        io_uring_queue_exit(&state->ring);
        return false;
    }
    eventFd_ = event;
    // liburing would raise a lower descriptor limit to fit the table.
    rlimit files{};
    hasTable_ = installs && ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur >= kTable
        && io_uring_register_files_sparse(&state->ring, kTable) == 0;
    state_ = std::move(state);
    return true;
}

io_uring_sqe* IoRing::nextSqe()
{
    io_uring_sqe* sqe = io_uring_get_sqe(&state_->ring);
    if (sqe == nullptr) {
        io_uring_submit(&state_->ring);
        sqe = io_uring_get_sqe(&state_->ring);
    }
    return sqe;
}

IoRing::Op* IoRing::track(Op* op)
{
    Op& live = state_->live;
    op->prev = live.prev;
    op->next = &live;
    live.prev->next = op;
    live.prev = op;
    ++inFlight_;
    return op;
}

void IoRing::openAt(Owner* owner, std::uint64_t tag, int folder, const std::string& name, int flags, bool direct,
                    std::shared_ptr<const void> keep)
{
    Op* op = track(new Op{Op::Kind::Open, owner, tag, direct && hasTable_, name, nullptr, std::move(keep)});
    io_uring_sqe* sqe = nextSqe();
    if (op->direct) {
        // No exec inherits the ring's table, and the kernel refuses the flag.
        // liburing adds one to the place it is given: this asks for any.
        io_uring_prep_openat_direct(sqe, folder, op->name.c_str(), flags & ~O_CLOEXEC, 0, IORING_FILE_INDEX_ALLOC - 1);
    } else {
        io_uring_prep_openat(sqe, folder, op->name.c_str(), flags, 0);
    }
    io_uring_sqe_set_data(sqe, op);
}

void IoRing::read(Owner* owner, std::uint64_t tag, File file, ReadBuffer buffer, unsigned length, std::uint64_t offset)
{
    Op* op = track(new Op{Op::Kind::Read, owner, tag, false, {}, std::move(buffer), nullptr});
    io_uring_sqe* sqe = nextSqe();
    io_uring_prep_read(sqe, file.handle, op->buffer.get(), length, offset);
    if (file.direct)
        io_uring_sqe_set_flags(sqe, IOSQE_FIXED_FILE);
    io_uring_sqe_set_data(sqe, op);
}

void IoRing::stampAt(Owner* owner, std::uint64_t tag, int folder, const std::string& name, bool followLinks, bool fresh,
                     std::shared_ptr<const void> keep)
{
    Op* op = track(new Op{Op::Kind::Stamp, owner, tag, false, name, nullptr, std::move(keep)});
    op->got = std::make_unique<struct statx>();
    io_uring_sqe* sqe = nextSqe();
    io_uring_prep_statx(sqe, folder, op->name.c_str(), stampFlags(followLinks, fresh), stampMask(), op->got.get());
    io_uring_sqe_set_data(sqe, op);
}

void IoRing::close(Owner* owner, std::uint64_t tag, File file)
{
    Op* op = track(new Op{Op::Kind::Close, owner, tag, false, {}, nullptr, nullptr});
    io_uring_sqe* sqe = nextSqe();
    if (file.direct)
        io_uring_prep_close_direct(sqe, static_cast<unsigned>(file.handle));
    else
        io_uring_prep_close(sqe, file.handle);
    io_uring_sqe_set_data(sqe, op);
}

void IoRing::install(Owner* owner, std::uint64_t tag, File file)
{
    Op* op = track(new Op{Op::Kind::Install, owner, tag, false, {}, nullptr, nullptr});
    io_uring_sqe* sqe = nextSqe();
    // Into the process's table with O_CLOEXEC.
    io_uring_prep_rw(kOpFixedFdInstall, sqe, file.handle, nullptr, 0, 0);
    io_uring_sqe_set_flags(sqe, IOSQE_FIXED_FILE);
    io_uring_sqe_set_data(sqe, op);
}

void IoRing::cancel(File file)
{
    Op* op = track(new Op{Op::Kind::Cancel, nullptr, 0, false, {}, nullptr, nullptr});
    io_uring_sqe* sqe = nextSqe();
    io_uring_prep_cancel_fd(sqe, file.handle,
                            IORING_ASYNC_CANCEL_ALL | (file.direct ? IORING_ASYNC_CANCEL_FD_FIXED : 0));
    io_uring_sqe_set_data(sqe, op);
}

void IoRing::finished(Op* op, int result)
{
    op->prev->next = op->next;
    op->next->prev = op->prev;
    --inFlight_;
    const std::unique_ptr<Op> done(op);
    FileStamp stamp;
    if (op->kind == Op::Kind::Stamp && result == 0 && !stampFrom(*op->got, stamp))
        result = -errno;
    if (op->owner != nullptr)
        op->owner->completed({op->tag, result, std::move(op->buffer), op->direct, stamp});
    else if (op->kind == Op::Kind::Open && result >= 0)
        close(nullptr, 0, {result, op->direct});
    else if (op->kind == Op::Kind::Install && result >= 0)
        ::close(result);
}

void IoRing::pump()
{
    io_uring& ring = state_->ring;
    for (;;) {
        if (io_uring_sq_ready(&ring) > 0)
            io_uring_submit(&ring);
        unsigned head = 0;
        unsigned seen = 0;
        io_uring_cqe* cqe = nullptr;
        io_uring_for_each_cqe(&ring, head, cqe)
        {
            ++seen;
            finished(static_cast<Op*>(io_uring_cqe_get_data(cqe)), cqe->res);
        }
        io_uring_cq_advance(&ring, seen);
        if (seen == 0 && io_uring_sq_ready(&ring) == 0)
            return;
    }
}

bool IoRing::prepareWait()
{
    std::uint64_t count = 0;
    std::ignore = ::read(eventFd_, &count, sizeof count);
    return io_uring_cq_ready(&state_->ring) == 0 && io_uring_sq_ready(&state_->ring) == 0;
}

void IoRing::abandon(Owner* owner)
{
    for (Op* op = state_->live.next; op != &state_->live; op = op->next) {
        if (op->owner == owner)
            op->owner = nullptr;
    }
}

} // namespace platform
