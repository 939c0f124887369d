#pragma once

namespace platform {

// Where a worker thread waits for work: until another thread calls notify(),
// a descriptor it watches becomes readable (Linux: its ring's), or a time
// has passed. A notify() before the wait is not lost. Any thread may notify;
// only its owner waits.
class Parking {
public:
    Parking();
    ~Parking();
    Parking(const Parking&) = delete;
    Parking& operator=(const Parking&) = delete;

    // Waits at most timeoutMs (-1: no bound); false when that time ran out.
    // Linux also returns when watchFd (unless -1) is readable; Windows
    // watches no descriptor.
    bool wait(int watchFd, int timeoutMs);
    void notify();

private:
    // An eventfd on Linux, an auto-reset event on Windows: the system keeps
    // it safe to signal from any thread; fixed for the object's life.
    void* handle_;
};

} // namespace platform
