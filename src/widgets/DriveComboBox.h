#pragma once

#include "widgets/NativeText.h"
#include "widgets/Volumes.h"

#include <QComboBox>
#include <QList>

namespace widgets {

class VolumeWatch;

// The drive selector: the mounted volumes a user would pick, each with an
// icon by kind and its text (see volumeText). The list is read when the
// widget is built and follows the volumes that come and go from then on
// (VolumeWatch). changed() fires once when the widget is first shown
// (reporting its initial volume) and for every selection the user makes,
// each arrow-key step included; never for a change of the list.
class DriveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveComboBox(QWidget* parent = nullptr);

    // Root of the selected volume (the mount path on Linux, "x:" and a
    // backslash on Windows); empty when none.
    NativeText drive() const;
    // Shows the volume with that root; none where it is not listed.
    void setDrive(const NativeText& rootPath);
    // Lists these volumes in place of those listed, each item that stays
    // kept (an open list keeps its highlighted row). The selection stays on
    // its volume; where that has gone, it moves to the volume of the
    // process's current folder.
    void setVolumes(const QList<Volume>& volumes);

    void showPopup() override;

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showCurrentFolderVolume();

    VolumeWatch* watch_ = nullptr;
    bool announced_ = false;
};

} // namespace widgets
