#include "widgets/VolumeWatch.h"

#include <QMetaObject>

#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace widgets {

// Where a reading's thread leaves its list: with the watch, while there is
// one.
struct VolumeWatch::Mailbox {
    std::mutex mutex;
    VolumeWatch* watch = nullptr;
};

VolumeWatch::VolumeWatch(QList<Volume> known, QObject* parent)
    : QObject(parent)
    , known_(std::move(known))
    , mailbox_(std::make_shared<Mailbox>())
{
    mailbox_->watch = this;
    listen();
}

VolumeWatch::~VolumeWatch()
{
    const std::lock_guard lock(mailbox_->mutex);
    mailbox_->watch = nullptr;
}

void VolumeWatch::readAgain()
{
    if (reading_) {
        readAgainAfter_ = true;
        return;
    }
    reading_ = true;
    // Taken here, on the watch's thread, where a test replaces it.
    std::function<QList<Volume>()> list =
        volumeSource().list ? volumeSource().list : std::function<QList<Volume>()>(systemVolumes);
    const auto read = [mailbox = mailbox_, list = std::move(list)] {
        QList<Volume> volumes = list();
        const std::lock_guard lock(mailbox->mutex);
        if (mailbox->watch != nullptr)
            QMetaObject::invokeMethod(
                mailbox->watch, [watch = mailbox->watch, volumes = std::move(volumes)] { watch->delivered(volumes); },
                Qt::QueuedConnection);
    };
    try {
        std::thread(read).detach();
    } catch (const std::system_error&) {
        // No thread to be had: read here, and wait.
        read();
    }
}

void VolumeWatch::delivered(const QList<Volume>& volumes)
{
    reading_ = false;
    const bool again = std::exchange(readAgainAfter_, false);
    if (volumes != known_) {
        known_ = volumes;
        emit volumesChanged(known_);
    }
    if (again)
        readAgain();
}

} // namespace widgets
