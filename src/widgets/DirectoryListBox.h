#pragma once

#include "widgets/NativeText.h"

#include <QIcon>
#include <QListWidget>

namespace widgets {

// The folder list: the root, each folder on the way down, the current
// folder, then its subfolders sorted without regard to case (hidden ones
// included), indented by depth, with folder icons. A click or the arrow keys
// move the highlight; a double-click or Enter opens the highlighted folder.
// For assistive technology the current folder is the selected item when
// the list is filled, and each item's description tells its level ("Ebene
// 1" for the root).
// Paths are kept as the system holds them (NativeText), so folders whose
// names are not valid UTF-8 (Linux) or that no code page holds (Windows)
// work too, at any depth.
class DirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    // Item data: the item's full path (NativeText), and its depth (the root
    // is 0), by which it is indented. Public so tests can read the items.
    static constexpr int PathRole = Qt::UserRole;
    static constexpr int DepthRole = Qt::UserRole + 1;

    explicit DirectoryListBox(QWidget* parent = nullptr);

    // Full path of the current folder as the system spells it: no trailing
    // separator, except at a root ("/", "c:" and a backslash).
    NativeText directory() const;
    // Makes path current and the process's current directory (chdir; on
    // Windows as far down as the process can hold, see changeDirectory), then
    // emits changed() once. Opening the current folder changes nothing and
    // emits nothing. A folder that cannot be entered throws EInOutError and
    // nothing moves; the highlight goes back to the current folder.
    void setDirectory(const NativeText& path);
    // Moves to the volume with the given root (as the drive selector names
    // it), unless the current folder is already on it: on Linux to its root,
    // on Windows to the folder the system resolves for the drive (see
    // volumeEntryFolder). Throws like setDirectory.
    void setDrive(const NativeText& rootPath);

signals:
    // Fires once per real change, after the current directory has moved.
    void changed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void fill();
    void addEntry(const QString& text, const NativeText& path, int depth, const QIcon& icon);
    void highlightCurrentFolder();
    void open(const QListWidgetItem* item);

    NativeText directory_;
    int currentRow_ = -1;
    QIcon pathIcon_;
    QIcon currentIcon_;
    QIcon subfolderIcon_;
};

} // namespace widgets
