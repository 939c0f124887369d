#include "platform/widgets/DriveComboBox.h"

#include "platform/core/Folders.h"
#include "platform/widgets/Volumes.h"

#include <QAbstractItemView>
#include <QIcon>
#include <QKeyEvent>
#include <QStyle>

#include <initializer_list>

namespace platform {

namespace {

QIcon themeIcon(std::initializer_list<const char*> names, const QIcon& fallback)
{
    for (const char* name : names) {
        const QString themeName = QString::fromLatin1(name);
        if (QIcon::hasThemeIcon(themeName))
            return QIcon::fromTheme(themeName);
    }
    return fallback;
}

QIcon iconFor(Volume::Kind kind, const QStyle* style)
{
    switch (kind) {
    case Volume::Kind::Removable:
        return themeIcon({"drive-removable-media"}, style->standardIcon(QStyle::SP_DriveFDIcon));
    case Volume::Kind::Network:
        return themeIcon({"network-server", "folder-remote"}, style->standardIcon(QStyle::SP_DriveNetIcon));
    case Volume::Kind::Optical:
        return themeIcon({"media-optical"}, style->standardIcon(QStyle::SP_DriveCDIcon));
    case Volume::Kind::Ram:
        return themeIcon({"media-flash", "drive-harddisk"}, style->standardIcon(QStyle::SP_DriveHDIcon));
    case Volume::Kind::Fixed:
        break;
    }
    return themeIcon({"drive-harddisk"}, style->standardIcon(QStyle::SP_DriveHDIcon));
}

} // namespace

DriveComboBox::DriveComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    for (const Volume& volume : mountedVolumes())
        addItem(iconFor(volume.kind, style()), volumeText(volume), volume.rootPath);
    const NativeText cwd = toNativeText(currentDirectory());
    setCurrentIndex(cwd.isEmpty() ? -1 : findData(volumeRootOf(cwd)));
    // Qt reports every user pick as activated: a choice in the popup, and
    // each arrow-key, Home/End or wheel step on the closed box.
    connect(this, &QComboBox::activated, this, &DriveComboBox::changed);
    // Installed after the popup's own filter, so it sees the keys first.
    view()->installEventFilter(this);
}

NativeText DriveComboBox::drive() const
{
    return currentIndex() < 0 ? NativeText() : currentData().value<NativeText>();
}

bool DriveComboBox::eventFilter(QObject* watched, QEvent* event)
{
    // Qt 6.4 closes the popup on Esc without claiming the key, so a window
    // shortcut on Esc fired too. Claimed here, Esc only closes the popup.
    if (watched == view() && event->type() == QEvent::ShortcutOverride && view()->isVisible()
        && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel))
        event->accept();
    return QComboBox::eventFilter(watched, event);
}

void DriveComboBox::showEvent(QShowEvent* event)
{
    QComboBox::showEvent(event);
    if (announced_)
        return;
    announced_ = true;
    emit changed();
}

} // namespace platform
