#include "widgets/DriveComboBox.h"

#include "platform/Folders.h"
#include "widgets/VolumeWatch.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QIcon>
#include <QKeyEvent>
#include <QStyle>

#include <algorithm>
#include <initializer_list>

namespace widgets {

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

// The selector as assistive technology sees it: Qt's combo box, but named
// by its accessible name wherever it has one. On Linux Qt names a combo box
// by its current text alone, which says the volume and not what is chosen
// there. The current text stays its value, and its list its one child.
class DriveSelectorAccessible : public QAccessibleWidget {
public:
    explicit DriveSelectorAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value || (t == QAccessible::Name && box()->accessibleName().isEmpty()))
            return box()->currentText();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = box()->view()->isVisible();
        return s;
    }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child != nullptr && child->object() == box()->view() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override
    {
        if (action != showMenuAction() && action != pressAction())
            return QAccessibleWidget::doAction(action);
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* driveSelectorAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(DriveComboBox::staticMetaObject.className()))
        return new DriveSelectorAccessible(static_cast<DriveComboBox*>(object));
    return nullptr;
}

} // namespace

DriveComboBox::DriveComboBox(QWidget* parent) : QComboBox(parent)
{
    QAccessible::installFactory(driveSelectorAccessible);
    setEditable(false);
    const QList<Volume> volumes = mountedVolumes();
    for (const Volume& volume : volumes)
        addItem(iconFor(volume.kind, style()), volumeText(volume), volume.rootPath);
    showCurrentFolderVolume();
    watch_ = new VolumeWatch(volumes, this);
    connect(watch_, &VolumeWatch::volumesChanged, this, &DriveComboBox::setVolumes);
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

void DriveComboBox::setDrive(const NativeText& rootPath)
{
    setCurrentIndex(rootPath.isEmpty() ? -1 : findData(rootPath));
}

void DriveComboBox::setVolumes(const QList<Volume>& volumes)
{
    const NativeText shown = drive();
    const auto listed = [&volumes](const NativeText& root) {
        return std::any_of(volumes.begin(), volumes.end(), [&root](const Volume& v) { return v.rootPath == root; });
    };
    for (int i = count(); i-- > 0;)
        if (!listed(itemData(i).value<NativeText>()))
            removeItem(i);
    for (int i = 0; i < volumes.size(); ++i) {
        const Volume& volume = volumes.at(i);
        if (i < count() && itemData(i).value<NativeText>() == volume.rootPath) {
            setItemText(i, volumeText(volume));
            setItemIcon(i, iconFor(volume.kind, style()));
        } else {
            insertItem(i, iconFor(volume.kind, style()), volumeText(volume), volume.rootPath);
        }
    }
    // What is left over came in another order.
    while (count() > volumes.size())
        removeItem(count() - 1);
    if (listed(shown))
        setDrive(shown);
    else
        showCurrentFolderVolume();
}

void DriveComboBox::showPopup()
{
    watch_->lookAgain();
    QComboBox::showPopup();
}

void DriveComboBox::showCurrentFolderVolume()
{
    const NativeText cwd = toNativeText(platform::currentDirectory());
    setDrive(cwd.isEmpty() ? NativeText() : volumeRootOf(cwd));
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

} // namespace widgets
