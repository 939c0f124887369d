#pragma once

#include "widgets/Volumes.h"

#include <QList>
#include <QObject>

#include <memory>

namespace widgets {

// Follows the volumes a user would pick while the program runs. Whenever the
// system says they may have changed, they are read again (mountedVolumes)
// and reported where they differ from the last list. Linux: a change of the
// mount table wakes a poll on /proc/self/mountinfo with POLLPRI. Windows:
// WM_DEVICECHANGE for a volume that came or went (media included), and the
// drive letters, looked at again when the program becomes active, since
// mapping a network drive or removing it announces nothing.
// The list is read on a thread of its own: asking a share whose server is
// gone can take minutes, and the window must not wait for it. A change that
// comes while a reading is under way is read once more after it.
class VolumeWatch : public QObject {
    Q_OBJECT
public:
    // known: the list as the caller has it.
    explicit VolumeWatch(QList<Volume> known, QObject* parent = nullptr);
    ~VolumeWatch() override;

    // Reads the volumes again.
    void readAgain();
    // Asks the system for what it announces to no one (Windows: the drive
    // letters); on Linux every change is announced.
    void lookAgain();

signals:
    void volumesChanged(const QList<Volume>& volumes);

private:
    struct Mailbox;

    // Per system: listens for the system's notices through notice_.
    void listen();
    void delivered(const QList<Volume>& volumes);

    QList<Volume> known_;
    bool reading_ = false;
    bool readAgainAfter_ = false;
    std::shared_ptr<Mailbox> mailbox_;
    // What listens, a child; null where the system gives no notice.
    QObject* notice_ = nullptr;
};

} // namespace widgets
