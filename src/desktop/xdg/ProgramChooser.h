#pragma once

#include "desktop/xdg/DesktopEntries.h"
#include "desktop/xdg/MimeApps.h"

#include <QByteArray>
#include <QDialog>
#include <QList>

class QDialogButtonBox;
class QIcon;
class QListWidget;
class QPushButton;

namespace desktop {

// "Öffnen mit": lists the applications for one file, the registered ones
// first, then under "Alle Programme" every other one, and starts the chosen
// application once for the file. No choice is remembered.
class ProgramChooser : public QDialog {
    Q_OBJECT

public:
    ProgramChooser(const QByteArray& path, const ApplicationChoice& choice, const XdgEnvironment& env,
                   QWidget* parent = nullptr);

    // Starts the selected application; the dialog stays open with an error
    // box when it cannot be started, so another one can be picked.
    void accept() override;

private:
    void fillList(const ApplicationChoice& choice);
    void addApplication(const DesktopEntry& app, const QIcon& fallback);
    void addHeading(const QString& text);
    QDialogButtonBox* makeButtons();
    void updateOpenButton();

    QByteArray path_;
    XdgEnvironment env_;
    QList<DesktopEntry> apps_;
    QListWidget* list_;
    QPushButton* openButton_;
};

} // namespace desktop
