// The watch over the mounted volumes, fed through the test seam: it reports
// a changed list, reads on a thread of its own so that a volume that does not
// answer never holds the window, and loses no change that comes while it
// reads.

#include "widgets/VolumeWatch.h"

#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

using widgets::Volume;

namespace {

// The volumes the seam reports, and a gate that holds each reading until
// the test opens it (at most ten seconds).
struct Source {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = true;
    bool timedOut = false;
    int readings = 0;
    QList<Volume> volumes;

    // The volumes as they are when the reading starts.
    QList<Volume> read()
    {
        std::unique_lock lock(mutex);
        ++readings;
        const QList<Volume> found = volumes;
        if (!opened.wait_for(lock, std::chrono::seconds(10), [this] { return open; }))
            timedOut = true;
        return found;
    }
    void set(QList<Volume> now)
    {
        const std::lock_guard lock(mutex);
        volumes = std::move(now);
    }
    void setOpen(bool now)
    {
        {
            const std::lock_guard lock(mutex);
            open = now;
        }
        opened.notify_all();
    }
    int readingsSoFar()
    {
        const std::lock_guard lock(mutex);
        return readings;
    }
};

Volume volume(const char* root, const char* label = "")
{
    return {root, QString::fromUtf8(label), Volume::Kind::Fixed};
}

} // namespace

class tst_VolumeWatch : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void reportsANewList();
    void readsOffTheWindowsThread();
    void changeDuringAReadingIsReadAgain();

private:
    std::shared_ptr<Source> source_;
    std::optional<platform::ScopedRestore<widgets::VolumeSource>> seam_;
};

void tst_VolumeWatch::init()
{
    source_ = std::make_shared<Source>();
    seam_.emplace(widgets::volumeSource(), widgets::VolumeSource{[source = source_] { return source->read(); }, {}});
}

void tst_VolumeWatch::cleanup()
{
    source_->setOpen(true);
    seam_.reset();
}

void tst_VolumeWatch::reportsANewList()
{
    const QList<Volume> before{volume("/"), volume("/media/a", "Stick")};
    const QList<Volume> after{volume("/"), volume("/media/a", "Stick"), volume("/media/b")};
    widgets::VolumeWatch watch(before);
    QSignalSpy spy(&watch, &widgets::VolumeWatch::volumesChanged);

    source_->set(after);
    watch.readAgain();

    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, 10000);
    QCOMPARE(spy.at(0).at(0).value<QList<Volume>>(), after);
}

// A reading that hangs, as on a share whose server is gone: readAgain
// returns while it waits, and its list arrives once it ends.
void tst_VolumeWatch::readsOffTheWindowsThread()
{
    widgets::VolumeWatch watch({volume("/")});
    QSignalSpy spy(&watch, &widgets::VolumeWatch::volumesChanged);
    source_->set({volume("/"), volume("/mnt/share")});
    source_->setOpen(false);

    watch.readAgain();
    QTRY_COMPARE_WITH_TIMEOUT(source_->readingsSoFar(), 1, 10000);
    source_->setOpen(true);

    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, 10000);
    QVERIFY(!source_->timedOut);
}

// Volumes that change while a reading is under way (which reads them as
// they were when it started): the notices that came meanwhile make one more
// reading, and the last list is the one reported. (The real mount table
// may give notices of its own at any time; what they read is the same.)
void tst_VolumeWatch::changeDuringAReadingIsReadAgain()
{
    widgets::VolumeWatch watch({volume("/")});
    QSignalSpy spy(&watch, &widgets::VolumeWatch::volumesChanged);
    source_->set({volume("/"), volume("/media/a")});
    source_->setOpen(false);
    watch.readAgain();
    QTRY_COMPARE_WITH_TIMEOUT(source_->readingsSoFar(), 1, 10000);

    source_->set({volume("/"), volume("/media/a"), volume("/media/b")});
    watch.readAgain();
    watch.readAgain();
    source_->setOpen(true);

    const QList<Volume> last{volume("/"), volume("/media/a"), volume("/media/b")};
    QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty() && spy.last().at(0).value<QList<Volume>>() == last, 10000);
}

QTEST_MAIN(tst_VolumeWatch)
#include "tst_VolumeWatch.moc"
