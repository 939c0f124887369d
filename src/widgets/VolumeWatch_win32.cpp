#include "widgets/VolumeWatch.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>

#include <windows.h>

#include <dbt.h>

namespace widgets {

namespace {

// WM_DEVICECHANGE reaches every top-level window when a volume comes or
// goes, a disc or card included; the drive letters are kept to see what
// came without it.
class DeviceChanges : public QObject, public QAbstractNativeEventFilter {
public:
    explicit DeviceChanges(VolumeWatch* watch) : QObject(watch), watch_(watch), drives_(::GetLogicalDrives())
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~DeviceChanges() override
    {
        if (QCoreApplication::instance() != nullptr)
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    DeviceChanges(const DeviceChanges&) = delete;
    DeviceChanges& operator=(const DeviceChanges&) = delete;

    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override
    {
        const auto* msg = static_cast<const MSG*>(message);
        if (msg->message != WM_DEVICECHANGE
            || (msg->wParam != DBT_DEVICEARRIVAL && msg->wParam != DBT_DEVICEREMOVECOMPLETE))
            return false;
        const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(msg->lParam);
        if (header != nullptr && header->dbch_devicetype == DBT_DEVTYP_VOLUME) {
            drives_ = ::GetLogicalDrives();
            watch_->readAgain();
        }
        return false;
    }

    void lookAgain()
    {
        const DWORD now = ::GetLogicalDrives();
        if (now == drives_)
            return;
        drives_ = now;
        watch_->readAgain();
    }

private:
    VolumeWatch* watch_;
    DWORD drives_;
};

} // namespace

void VolumeWatch::listen()
{
    notice_ = new DeviceChanges(this);
    // Back in the program, the user may have mapped a drive meanwhile.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                lookAgain();
        });
}

void VolumeWatch::lookAgain()
{
    static_cast<DeviceChanges*>(notice_)->lookAgain();
}

} // namespace widgets
