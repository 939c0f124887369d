#include "widgets/VolumeWatch.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace widgets {

namespace {

// The mount table as the kernel shows it to this process. A poll on it
// wakes with POLLPRI and POLLERR at every mount and unmount in the
// process's namespace, and that poll takes the notice, so nothing is read.
class MountTable : public QSocketNotifier {
public:
    MountTable(int fd, QObject* parent) : QSocketNotifier(fd, QSocketNotifier::Exception, parent), fd_(fd) {}
    ~MountTable() override
    {
        setEnabled(false);
        ::close(fd_);
    }
    MountTable(const MountTable&) = delete;
    MountTable& operator=(const MountTable&) = delete;

private:
    int fd_;
};

} // namespace

void VolumeWatch::listen()
{
    // Without it there are no mounts to follow: QStorageInfo lists none but
    // the root then.
    const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    auto* table = new MountTable(fd, this);
    connect(table, &QSocketNotifier::activated, this, &VolumeWatch::readAgain);
    notice_ = table;
}

void VolumeWatch::lookAgain()
{
}

} // namespace widgets
