#include "Unit1.h"

#include "desktop/FileTransfer.h"
#include "platform/Folders.h"
#include "platform/InOutError.h"
#include "search/known/FolderMemory.h"
#include "widgets/FormLayout.h"
#include "widgets/Glyphs.h"
#include "widgets/HandlerAdapter.h"
#include "widgets/NativeText.h"
#include "widgets/Volumes.h"
#include "widgets/WindowAccessible.h"
#include "widgets/WindowFrame.h"
#ifndef _WIN32
#include "widgets/RowAnnouncer.h"
#endif

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDrag>
#include <QIcon>
#include <QMimeData>
#include <QScopeGuard>
#include <QShortcut>
#include <QStyle>

TForm1* Form1 = nullptr;
platform::NativeString FolderPrefix;
bool StopRequested = false;
bool SearchFinished = false;
bool SearchRunning = false;
desktop::ProgramChoiceKind ShellLibrary = desktop::ProgramChoiceKind::None;
desktop::OpenAsFunction OpenAsProc = nullptr;

namespace {

// The window's runs and how they nest.
RunNesting Nesting(StopRequested, SearchFinished);

const QString StateReady = QStringLiteral("Bereit");
const QString StateSearching = QStringLiteral("Suche läuft...");
const QString StateDone = QStringLiteral("Suche abgeschlossen");
const QString StateCancelled = QStringLiteral("Suche durch Benutzer abgebrochen");
const QString StateFailed = QStringLiteral("Suche wegen Fehler abgebrochen");

// A folder that cannot be determined (the working folder was removed) has
// an empty path and so no prefix: it is no folder to search, least of all
// the root.
platform::NativeString folderPrefixOf(const widgets::NativeText& directory)
{
    return platform::folderPrefixOf(widgets::toNativeString(directory));
}

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent), memory_(std::make_unique<search::FolderMemory>())
{
    widgets::presentAsWindow(this);
    const double factor = widgets::layoutFactor(this);
    setupUi(this);
    BitBtn1->setIcon(widgets::cancelGlyph());
    StatusBar1->setPossibleTexts(1, {StateReady, StateSearching, StateDone, StateCancelled, StateFailed});
    StatusBar1->setPossibleTexts(2, widestCountTexts());
    widgets::scaleLayout(this, {Label1, Edit1, BitBtn1, {RadioButton1, RadioButton2}, StatusBar1}, factor);
    widgets::centreOnScreen(this);

    // Esc without modifiers clicks the cancel button from any control; the
    // drive selector keeps its Esc while its list is open.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, BitBtn1, &QPushButton::click);

    // Only the checked radio button is a Tab stop.
    auto tabStopFollowsCheck = [this] {
        RadioButton1->setFocusPolicy(RadioButton1->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
        RadioButton2->setFocusPolicy(RadioButton2->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    };
    connect(RadioButton1, &QRadioButton::toggled, this, tabStopFollowsCheck);
    tabStopFollowsCheck();

    // Every handler runs through the adapter, so an I/O error is shown and
    // never crosses Qt's frames.
    auto handler = [this](void (TForm1::*method)(QObject*)) {
        return [this, method] { widgets::guarded([this, method] { (this->*method)(this); }); };
    };
    connect(DirectoryListBox1, &widgets::DirectoryListBox::changed, this, handler(&TForm1::DirectoryListBox1Change));
    connect(DriveComboBox1, &widgets::DriveComboBox::changed, this, handler(&TForm1::DriveComboBox1Change));
    connect(Edit1, &QLineEdit::textChanged, this, handler(&TForm1::Edit1Change));
    connect(BitBtn1, &QPushButton::clicked, this, handler(&TForm1::BitBtn1Click));
    connect(StringGrid1, &widgets::StringGrid::dblClicked, this, handler(&TForm1::StringGrid1DblClick));
    connect(StringGrid1, &widgets::StringGrid::rowMenuRequested, this, [this](const QPoint& at, bool byKeyboard) {
        widgets::guarded([&] { StringGrid1ContextPopup(this, at, byKeyboard); });
    });
    connect(Oeffnen1, &QAction::triggered, this, handler(&TForm1::Oeffnen1Click));
    connect(OeffnenMit1, &QAction::triggered, this, handler(&TForm1::OeffnenMit1Click));
    connect(ImOrdnerAnzeigen1, &QAction::triggered, this, handler(&TForm1::ImOrdnerAnzeigen1Click));
    connect(PfadKopieren1, &QAction::triggered, this, handler(&TForm1::PfadKopieren1Click));
    connect(StringGrid1, &widgets::StringGrid::copyRequested, this, handler(&TForm1::PfadKopieren1Click));
    connect(StringGrid1, &widgets::StringGrid::dragRequested, this, handler(&TForm1::StringGrid1StartDrag));
#ifndef _WIN32
    widgets::announceRowChanges(StringGrid1);
#endif

    widgets::setErrorBoxOwner(this);
    FormCreate(this);
}

TForm1::~TForm1()
{
    widgets::setErrorBoxOwner(nullptr);
}

void TForm1::FormCreate(QObject*)
{
    ClearList();
    StringGrid1->setHeaderText(QStringLiteral("Dateiname"));
    StringGrid1->setColumnWidth0(StringGrid1->width());
    FolderPrefix = folderPrefixOf(DirectoryListBox1->directory());
    StatusBar1->setPanelText(1, StateReady);

    const desktop::ProgramChoiceEntry entry = desktop::resolveProgramChoice();
    ShellLibrary = entry.kind;
    OpenAsProc = entry.proc;
}

void TForm1::DirectoryListBox1Change(QObject*)
{
    StartSearch();
}

void TForm1::DriveComboBox1Change(QObject*)
{
    const widgets::NativeText drive = DriveComboBox1->drive();
    // A selector without a volume has nothing to move to.
    if (drive.isEmpty())
        return;
    // However the move ends, failed included, the selector shows the volume
    // that the folder list is on.
    const auto showFolderVolume =
        qScopeGuard([this] { DriveComboBox1->setDrive(widgets::volumeRootOf(DirectoryListBox1->directory())); });
    DirectoryListBox1->setDrive(drive);
}

void TForm1::Edit1Change(QObject*)
{
    StartSearch();
}

void TForm1::BitBtn1Click(QObject*)
{
    StopRequested = true;
    Nesting.cancel();
    if (SearchRunning) {
        StatusBar1->setPanelText(1, StateCancelled);
        StatusBar1->setPanelText(2, QString());
    }
}

// As the radio buttons say: the menu's first item, or its second.
void TForm1::StringGrid1DblClick(QObject* Sender)
{
    if (RadioButton1->isChecked())
        Oeffnen1Click(Sender);
    else
        OeffnenMit1Click(Sender);
}

// Shown without waiting for a choice, so that a run in progress goes on; the
// items act on the row current then, which stays current while the menu is
// open. Opened by the keyboard, its first item is active, and a screen
// reader says so.
void TForm1::StringGrid1ContextPopup(QObject*, const QPoint& MousePos, bool ByKeyboard)
{
    PopupMenu1->popup(MousePos);
    if (ByKeyboard)
        PopupMenu1->setActiveAction(Oeffnen1);
}

// The default program, whatever the radio buttons say.
void TForm1::Oeffnen1Click(QObject*)
{
    desktop::openWithDefaultProgram(CurrentPath());
}

void TForm1::OeffnenMit1Click(QObject*)
{
    if (OpenAsProc)
        OpenAsProc(CurrentPath());
    else
        desktop::showNoProgramChoice();
}

void TForm1::ImOrdnerAnzeigen1Click(QObject*)
{
    desktop::showInFolder(CurrentPath(), widgets::toNativeText(FolderPrefix));
}

void TForm1::PfadKopieren1Click(QObject*)
{
    desktop::copyToClipboard(PathsToHandOn());
}

// The highlighted files go as a copy only: the program never moves or
// deletes a file.
void TForm1::StringGrid1StartDrag(QObject*)
{
    auto* drag = new QDrag(StringGrid1);
    drag->setMimeData(desktop::fileData(PathsToHandOn()).release());
    drag->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(32));
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

widgets::NativeText TForm1::CurrentPath() const
{
    return widgets::toNativeText(FolderPrefix) + StringGrid1->cell(StringGrid1->row());
}

QList<widgets::NativeText> TForm1::PathsToHandOn() const
{
    QList<widgets::NativeText> paths;
    for (const int row : StringGrid1->rowsToHandOn())
        paths << widgets::toNativeText(FolderPrefix) + StringGrid1->cell(row);
    return paths;
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // A run in progress goes on to its end; the program ends after it.
    if (Nesting.deferClose()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only the status bar follows the bottom edge.
    const int barHeight = StatusBar1->height();
    StatusBar1->setGeometry(0, height() - barHeight, width(), barHeight);
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    widgets::keepFrameFixed(this);
}

void TForm1::StartSearch()
{
    Nesting.start(this, [this] { RunSearch(); });
}

// Header and one empty row. The rows that go are dropped without being
// emptied first, which after a large result would cost every keystroke
// more than its search (bench/RESULTS.md).
void TForm1::ClearList()
{
    StringGrid1->setRowCount(2);
    StringGrid1->clearRow(1);
}

void TForm1::RunSearch()
{
    ClearList();

    SearchRunning = true;
    const unsigned run = Nesting.begin();
    const auto stopped = [run] { return Nesting.stopped(run); };
    FolderPrefix = folderPrefixOf(DirectoryListBox1->directory());
    StatusBar1->setPanelText(1, StateSearching);
    StatusBar1->setPanelText(2, countText(0));

    FoundNames found(StringGrid1, StatusBar1);
    MessagePasses passes(StringGrid1, StatusBar1, [&found] { found.show(); });
    try {
        // The entries FolderPrefix + name, each read relative to the listed
        // folder; the runs this one supersedes open and read nothing more.
        // What earlier runs found spares reading what cannot have changed.
        searchFolder(FolderPrefix, Edit1->text(), found, passes, stopped, narrowingOn() ? memory_.get() : nullptr);
    } catch (const platform::EInOutError&) {
        SearchRunning = false;
        found.show();
        StatusBar1->setPanelText(1, StateFailed);
        throw;
    }
    SearchRunning = false;
    if (!stopped()) {
        found.showNames();
        StatusBar1->setPanelText(1, StateDone);
        StatusBar1->setPanelText(2, countText(found.count()));
    } else if (Nesting.cancelled(run)) {
        // Cancelled: what was found before stays; the count gave way to
        // the cancel's empty text.
        found.showNames();
    }
}

int CurrentRunDepth()
{
    return Nesting.depth();
}
