#pragma once

#include "widgets/NativeText.h"

#include <QComboBox>

namespace widgets {

// The drive selector: the mounted volumes a user would pick, each with an
// icon by kind and its text (see volumeText). The list is read once,
// when the widget is built. changed() fires once when the widget is first
// shown (reporting its initial volume) and for every selection the user
// makes, each arrow-key step included.
class DriveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveComboBox(QWidget* parent = nullptr);

    // Root of the selected volume (the mount path on Linux, "x:" and a
    // backslash on Windows); empty when none.
    NativeText drive() const;
    // Shows the volume with that root; none where it is not listed.
    void setDrive(const NativeText& rootPath);

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool announced_ = false;
};

} // namespace widgets
