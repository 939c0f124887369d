/*
 * A waiting thread sleeps in poll() on an eventfd whose number is kept in the pointer-sized
 * handle; a notify() made before the wait leaves its counter above zero and so ends that wait at
 * once.
 */
#include "platform/Parking.h"

#include <cstdint>
#include <cstdlib>
#include <poll.h>
#include <sys/eventfd.h>
#include <tuple>
#include <unistd.h>

namespace platform {

namespace {
int descriptor(void* handle)
{
    return static_cast<int>(reinterpret_cast<std::intptr_t>(handle));
}
} // namespace

Parking::Parking()
{
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Without one a worker could not wait for work at all.
    if (fd < 0)
        std::abort();
    handle_ = reinterpret_cast<void*>(static_cast<std::intptr_t>(fd));
}

Parking::~Parking()
{
    ::close(descriptor(handle_));
}

bool Parking::wait(int watchFd, int timeoutMs)
{
    pollfd fds[2] = {{descriptor(handle_), POLLIN, 0}, {watchFd, POLLIN, 0}};
    const int ready = ::poll(fds, watchFd >= 0 ? 2 : 1, timeoutMs);
    std::uint64_t count = 0;
    // Sets the counter back to zero, so several notifies make one wake-up; EFD_NONBLOCK keeps this
    // from hanging when nobody notified.
    std::ignore = ::read(descriptor(handle_), &count, sizeof count);
    return ready != 0;
}

void Parking::notify()
{
    const std::uint64_t one = 1;
    std::ignore = ::write(descriptor(handle_), &one, sizeof one);
}

} // namespace platform
