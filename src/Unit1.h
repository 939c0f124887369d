#pragma once

#include "SearchRun.h"
#include "desktop/ShellOpen.h"
#include "platform/NativeString.h"
#include "ui_Unit1.h"

#include <QWidget>

#include <memory>

namespace search {
class FolderMemory;
}

// The one window: search field, drive and folder choosers, result grid,
// status bar and the two open-mode buttons. Its controls are the fields
// inherited from the layout class (Edit1, StringGrid1, ...).
class TForm1 : public QWidget, public Ui::TForm1 {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    void DirectoryListBox1Change(QObject* Sender);
    void DriveComboBox1Change(QObject* Sender);
    void Edit1Change(QObject* Sender);
    void BitBtn1Click(QObject* Sender);
    void FormCreate(QObject* Sender);
    void StringGrid1DblClick(QObject* Sender);
    // A found file's own menu and what it offers; copying and dragging out.
    void StringGrid1ContextPopup(QObject* Sender, const QPoint& MousePos, bool ByKeyboard);
    void Oeffnen1Click(QObject* Sender);
    void OeffnenMit1Click(QObject* Sender);
    void ImOrdnerAnzeigen1Click(QObject* Sender);
    void PfadKopieren1Click(QObject* Sender);
    void StringGrid1StartDrag(QObject* Sender);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void RunSearch();
    void StartSearch();
    void ClearList();
    // FolderPrefix and the name in the current row, or in each row a copy
    // or a drag hands on.
    widgets::NativeText CurrentPath() const;
    QList<widgets::NativeText> PathsToHandOn() const;

    // What the runs over the folder shown found.
    std::unique_ptr<search::FolderMemory> memory_;
};

extern TForm1* Form1;

// The folder of the current result list as the system holds it (raw bytes
// on Linux, UTF-16 on Windows), ending in its separator (see
// platform::folderPrefixOf).
extern platform::NativeString FolderPrefix;
// Set by the cancel button; cleared when a change starts a run.
extern bool StopRequested;
// The most recently started run has returned normally.
extern bool SearchFinished;
// The most recently started run has not yet ended.
extern bool SearchRunning;

// The program-choice entry, resolved as the last step of FormCreate and
// fixed from then on. ShellLibrary says what FormCreate knew: Portal where a
// session bus is there (its portal was asked without waiting; the entry
// waits for the answer when called before it, and uses our own chooser where
// the portal offers no choice), Chooser where there is no bus but desktop
// entries, None where there is neither. OpenAsProc is the entry, null for None.
extern desktop::ProgramChoiceKind ShellLibrary;
extern desktop::OpenAsFunction OpenAsProc;

// The bound on nested runs (see RunNesting).
inline constexpr int MaxRunDepth = RunNesting::kMaxDepth;

// How many runs are on the call stack right now.
int CurrentRunDepth();
