#include "Unit1.h"

#include "SearchRun.h"
#include "platform/core/Folders.h"
#include "platform/core/InOutError.h"
#include "platform/widgets/Glyphs.h"
#include "platform/widgets/HandlerAdapter.h"
#include "platform/widgets/NativeText.h"
#include "platform/widgets/WindowFrame.h"
#ifndef _WIN32
#include "platform/desktop/RowAnnouncer.h"
#endif

#include <QCloseEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QScreen>
#include <QShortcut>
#include <QStyle>

#include <algorithm>
#include <memory>

TForm1* Form1 = nullptr;
platform::NativeString FolderPrefix;
bool StopRequested = false;
bool SearchFinished = false;
bool SearchRunning = false;
platform::ProgramChoiceKind ShellLibrary = platform::ProgramChoiceKind::None;
platform::OpenAsFunction OpenAsProc = nullptr;

namespace {

// Runs on the call stack right now; each change handled while a run lets
// messages run nests one more.
int RunDepth = 0;
// Counts started runs. A run whose number is no longer the newest was
// superseded and never resumes, however the newer run ended.
unsigned LatestRun = 0;
// A change arrived at the nesting bound: the innermost run stops after its
// current file and its handler starts over with the newest text and folder.
bool RestartPending = false;
// The window was asked to close while a run was in progress.
bool CloseRequested = false;

const QString StateSearching = QStringLiteral("Suche läuft...");
const QString StateDone = QStringLiteral("Suche abgeschlossen");
const QString StateCancelled = QStringLiteral("Suche durch Benutzer abgebrochen");
const QString StateFailed = QStringLiteral("Suche wegen Fehler abgebrochen");

// A folder that cannot be determined (the working folder was removed) has
// an empty path and so no prefix: it is no folder to search, least of all
// the root.
platform::NativeString folderPrefixOf(const platform::NativeText& directory)
{
    return platform::folderPrefixOf(platform::toNativeString(directory));
}

bool runStopped(unsigned run)
{
    return StopRequested || SearchFinished || RestartPending || run != LatestRun;
}

// The layout was drawn for a window font 13 pixels high and is scaled by
// the ratio of the font's height to that, positions and sizes alike. A
// caption wider than its control at that factor widens the control within
// the window: the label pushes the search field's left edge, the cancel
// button grows to the left, the radio buttons run up to the window's edge.
// The window never opens larger than the screen's available area: there the
// factor shrinks and the window's font with it, and a caption that still
// cannot fit is elided, its whole text in the tooltip.
//
// The factor, and the font made smaller where the screen asks for it: before
// the controls exist, so that each of them takes that font.
double layoutFactor(QWidget* window)
{
    const QRect available = window->screen()->availableGeometry();
    // The frame the window manager adds is not known before the window is
    // shown; a title bar and borders of the style's size stand for it.
    const int frame = 2 * window->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 4;
    const int titleBar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const double byText = window->fontMetrics().height() / 13.0;
    const double ratio =
        std::min({byText, (available.width() - frame) / 721.0, (available.height() - frame - titleBar) / 435.0});
    if (ratio < byText) {
        QFont smaller = window->font();
        if (smaller.pointSizeF() > 0)
            smaller.setPointSizeF(smaller.pointSizeF() * ratio / byText);
        else
            smaller.setPixelSize(std::max(1, static_cast<int>(smaller.pixelSize() * ratio / byText)));
        window->setFont(smaller);
    }
    return ratio;
}

void scaleLayout(TForm1* window, double ratio)
{
    const auto scaled = [ratio](int v) { return static_cast<int>(v * ratio + 0.5); };
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect g = child->geometry();
        child->setGeometry(scaled(g.x()), scaled(g.y()), scaled(g.width()), scaled(g.height()));
    }
    const int gap = scaled(3);
    QRect label = window->Label1->geometry();
    QRect edit = window->Edit1->geometry();
    QRect cancel = window->BitBtn1->geometry();
    label.setWidth(std::max(label.width(), window->Label1->sizeHint().width()));
    edit.setLeft(std::max(edit.left(), label.right() + 1 + gap));
    cancel.setLeft(std::min(cancel.left(), cancel.right() + 1 - window->BitBtn1->sizeHint().width()));
    edit.setRight(std::min(edit.right(), cancel.left() - 1 - 2 * gap));
    window->Label1->setGeometry(label);
    window->Edit1->setGeometry(edit);
    window->BitBtn1->setGeometry(cancel);
    const int clientWidth = scaled(721);
    for (QRadioButton* button : {window->RadioButton1, window->RadioButton2}) {
        QRect g = button->geometry();
        g.setWidth(std::min(std::max(g.width(), button->sizeHint().width()), clientWidth - g.left() - gap));
        button->setGeometry(g);
        const QString caption = button->text();
        for (int textRoom = button->fontMetrics().horizontalAdvance(caption) - (button->sizeHint().width() - g.width());
             button->sizeHint().width() > g.width() && textRoom > 0; --textRoom) {
            button->setToolTip(caption);
            button->setText(button->fontMetrics().elidedText(caption, Qt::ElideRight, textRoom));
        }
    }
    window->StatusBar1->setPanelEdges(scaled(250), scaled(450));
    window->resize(clientWidth, scaled(435));
    // Smaller, the controls would overlap.
    window->setMinimumSize(window->size());
}

void centreOnScreen(QWidget* window)
{
    const QRect screen = window->screen()->geometry();
    const QRect available = window->screen()->availableGeometry();
    QPoint corner(screen.x() + std::max(0, (screen.width() - window->width()) / 2),
                  screen.y() + std::max(0, (screen.height() - window->height()) / 2));
    // Not under a panel that takes part of the screen.
    corner.setX(
        std::clamp(corner.x(), available.left(), std::max(available.left(), available.right() - window->width())));
    corner.setY(
        std::clamp(corner.y(), available.top(), std::max(available.top(), available.bottom() - window->height())));
    window->move(corner);
}

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent)
{
    const double factor = layoutFactor(this);
    setupUi(this);
    BitBtn1->setIcon(platform::cancelGlyph());
    scaleLayout(this, factor);
    centreOnScreen(this);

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
        return [this, method] { platform::guarded([this, method] { (this->*method)(this); }); };
    };
    connect(DirectoryListBox1, &platform::DirectoryListBox::changed, this, handler(&TForm1::DirectoryListBox1Change));
    connect(DriveComboBox1, &platform::DriveComboBox::changed, this, handler(&TForm1::DriveComboBox1Change));
    connect(Edit1, &QLineEdit::textChanged, this, handler(&TForm1::Edit1Change));
    connect(BitBtn1, &QPushButton::clicked, this, handler(&TForm1::BitBtn1Click));
    connect(StringGrid1, &platform::StringGrid::dblClicked, this, handler(&TForm1::StringGrid1DblClick));
#ifndef _WIN32
    platform::announceRowChanges(StringGrid1);
#endif

    platform::setErrorBoxOwner(this);
    FormCreate(this);
}

TForm1::~TForm1()
{
    platform::setErrorBoxOwner(nullptr);
}

void TForm1::FormCreate(QObject*)
{
    ClearList();
    StringGrid1->setHeaderText(QStringLiteral("Dateiname"));
    StringGrid1->setColumnWidth0(StringGrid1->width());
    FolderPrefix = folderPrefixOf(DirectoryListBox1->directory());
    StatusBar1->setPanelText(1, QStringLiteral("Bereit"));

    const platform::ProgramChoiceEntry entry = platform::resolveProgramChoice();
    ShellLibrary = entry.kind;
    OpenAsProc = entry.proc;
}

void TForm1::DirectoryListBox1Change(QObject*)
{
    StartSearch();
}

void TForm1::DriveComboBox1Change(QObject*)
{
    const platform::NativeText drive = DriveComboBox1->drive();
    // A selector without a volume has nothing to move to.
    if (!drive.isEmpty())
        DirectoryListBox1->setDrive(drive);
}

void TForm1::Edit1Change(QObject*)
{
    StartSearch();
}

void TForm1::BitBtn1Click(QObject*)
{
    StopRequested = true;
    RestartPending = false;
    if (SearchRunning) {
        StatusBar1->setPanelText(1, StateCancelled);
        StatusBar1->setPanelText(2, QString());
    }
}

void TForm1::StringGrid1DblClick(QObject*)
{
    const bool defaultProgram = RadioButton1->isChecked();
    const platform::NativeText path = platform::toNativeText(FolderPrefix) + StringGrid1->cell(StringGrid1->row());
    if (defaultProgram)
        platform::openWithDefaultProgram(path);
    else if (OpenAsProc)
        OpenAsProc(path);
    else
        platform::showNoProgramChoice();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // A run in progress goes on to its end; the program ends after it.
    if (RunDepth > 0) {
        CloseRequested = true;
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
    platform::keepFrameFixed(this);
}

// Starting a run from a change. The nesting is bounded: each level holds a
// paused run and Qt's dispatch frames, about 3.5 KiB of stack as measured by
// the burst test (16 KiB on Windows), so 64 levels stay far below the 8 MiB
// main-thread stack (also with the larger frames of a sanitizer build, and on
// Windows, whose programs are linked with that stack too), while no typist gets
// near the bound within one file. At the bound a change does not nest but
// makes the innermost run stop after its file and start over, so the newest
// change still wins.
void TForm1::StartSearch()
{
    SearchFinished = false;
    StopRequested = false;
    if (RunDepth >= MaxRunDepth) {
        RestartPending = true;
        return;
    }

    ++RunDepth;
    auto leave = std::unique_ptr<TForm1, void (*)(TForm1*)>(this, [](TForm1* form) {
        if (--RunDepth > 0)
            return;
        if (CloseRequested) {
            CloseRequested = false;
            QMetaObject::invokeMethod(form, &QWidget::close, Qt::QueuedConnection);
        }
    });
    do {
        RestartPending = false;
        SearchFinished = false;
        StopRequested = false;
        RunSearch();
    } while (RestartPending);
    SearchFinished = true;
}

// Header and one empty row. The rows that go are not emptied first: after
// a large result that alone cost 10 ms of every keystroke.
void TForm1::ClearList()
{
    StringGrid1->setRowCount(2);
    StringGrid1->clearRow(1);
}

void TForm1::RunSearch()
{
    ClearList();

    SearchRunning = true;
    const unsigned run = ++LatestRun;
    const auto stopped = [run] { return runStopped(run); };
    FolderPrefix = folderPrefixOf(DirectoryListBox1->directory());
    StatusBar1->setPanelText(1, StateSearching);
    StatusBar1->setPanelText(2, countText(0));

    FoundNames found(StringGrid1, StatusBar1);
    MessagePasses passes(StringGrid1, StatusBar1, [&found] { found.show(); });
    try {
        // The entries FolderPrefix + name, each read relative to the listed
        // folder; the runs this one supersedes open and read nothing more.
        searchFolder(FolderPrefix, Edit1->text(), found, passes, stopped);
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
    } else if (run == LatestRun && !SearchFinished && !RestartPending) {
        // Cancelled: what was found before stays; the count gave way to
        // the cancel's empty text.
        found.showNames();
    }
}

int CurrentRunDepth()
{
    return RunDepth;
}
