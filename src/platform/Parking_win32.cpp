#include "platform/Parking.h"

#include <windows.h>

#include <cstdlib>

namespace platform {

Parking::Parking() : handle_(::CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
    // Without one a worker could not wait for work at all.
    if (handle_ == nullptr)
        std::abort();
}

Parking::~Parking()
{
    ::CloseHandle(handle_);
}

bool Parking::wait(int, int timeoutMs)
{
    return ::WaitForSingleObject(handle_, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs)) != WAIT_TIMEOUT;
}

void Parking::notify()
{
    ::SetEvent(handle_);
}

} // namespace platform
