#include "Unit1.h"

#include "platform/core/FileFeed.h"
#include "platform/core/Folders.h"
#include "platform/core/InOutError.h"
#include "platform/core/LineSearcher.h"
#include "platform/widgets/Glyphs.h"
#include "platform/widgets/HandlerAdapter.h"
#include "platform/widgets/NativeText.h"
#include "platform/widgets/SearchText.h"
#include "platform/widgets/WindowFrame.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QScreen>
#include <QShortcut>
#include <QSocketNotifier>
#include <QStyle>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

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

// The event loop watches the descriptor of the files in flight: a run that
// waits for a result wakes when it may have come; while no run reads,
// operations a stopped run left behind end there and what they opened is
// closed. While a run reads without waiting, the watch rests: the run takes
// every result itself.
class RingWatch {
public:
    RingWatch() { setWatching(true); }
    ~RingWatch() { setWatching(RunDepth == 0); }
    RingWatch(const RingWatch&) = delete;
    RingWatch& operator=(const RingWatch&) = delete;

    static void setWatching(bool on)
    {
        if (QSocketNotifier* n = notifier())
            n->setEnabled(on);
    }

private:
    static QSocketNotifier* notifier()
    {
        static QSocketNotifier* const watch = [] {
            const int fd = platform::FileFeed::backgroundFd();
            if (fd < 0)
                return static_cast<QSocketNotifier*>(nullptr);
            auto* n = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
            QObject::connect(n, &QSocketNotifier::activated, n, [] {
                if (RunDepth == 0)
                    platform::FileFeed::reapBackground();
            });
            return n;
        }();
        return watch;
    }
};

// Lets pending messages run for a search run: after each file, and between
// the blocks of a file read for longer than 50 ms since the last pass, so
// that a huge file neither freezes the window nor delays a cancel. While the
// run goes on, the grid and the status bar show their changes at most every
// 40 ms rather than at every pass: repainting the grid costs a hundred times
// more than searching a small file. Their former state is restored however
// the run ends.
class MessagePasses {
public:
    // beforePaint runs before the widgets are let paint.
    MessagePasses(platform::StringGrid* grid, QWidget* statusBar, std::function<void()> beforePaint)
        : grid_(grid)
        , widgets_{grid, statusBar}
        , wasHeld_(grid->layoutHeld())
        , beforePaint_(std::move(beforePaint))
    {
        for (std::size_t i = 0; i < widgets_.size(); ++i)
            wasEnabled_[i] = widgets_[i]->updatesEnabled();
        hold(true);
        // The first pass shows the cleared grid and the new state at once.
        sinceLastPaint_.invalidate();
        sinceLastPass_.start();
    }
    ~MessagePasses()
    {
        // A run that ends in an error leaves the widgets painting, also when
        // it was nested in a pass that held them: the error box then shows
        // over what the window holds now.
        const bool failed = std::uncaught_exceptions() > exceptionsAtStart_;
        grid_->holdLayout(wasHeld_ && !failed);
        for (std::size_t i = 0; i < widgets_.size(); ++i)
            widgets_[i]->setUpdatesEnabled(wasEnabled_[i] || failed);
    }
    MessagePasses(const MessagePasses&) = delete;
    MessagePasses& operator=(const MessagePasses&) = delete;

    void run()
    {
        if (sinceLastPaint_.isValid() && sinceLastPaint_.elapsed() < kMinMillisecondsBetweenPaints)
            QCoreApplication::processEvents();
        else
            paintingPass(QEventLoop::AllEvents);
        sinceLastPass_.start();
    }

    // While the feed's next result is on the way: a pass that waits for the
    // first event, the result among them, and paints, as a wait may be long.
    void wait(platform::FileFeed& feed)
    {
        if (feed.prepareWait()) {
            const RingWatch waiting;
            paintingPass(QEventLoop::WaitForMoreEvents);
        }
        sinceLastPass_.start();
    }

    // Within a file: whether a pass is due.
    bool due() const { return sinceLastPass_.elapsed() > kMaxMillisecondsWithoutPass; }

private:
    static constexpr qint64 kMaxMillisecondsWithoutPass = 50;
    static constexpr qint64 kMinMillisecondsBetweenPaints = 40;

    void paintingPass(QEventLoop::ProcessEventsFlags flags)
    {
        beforePaint_();
        // Releasing schedules a repaint of each widget, which this pass
        // does; a run nested in it puts back the state it found.
        hold(false);
        QCoreApplication::processEvents(flags);
        hold(true);
        sinceLastPaint_.start();
    }

    void hold(bool held)
    {
        grid_->holdLayout(held);
        for (QWidget* widget : widgets_)
            widget->setUpdatesEnabled(!held);
    }

    platform::StringGrid* grid_;
    std::array<QWidget*, 2> widgets_;
    bool wasHeld_;
    std::array<bool, 2> wasEnabled_{};
    std::function<void()> beforePaint_;
    QElapsedTimer sinceLastPass_;
    QElapsedTimer sinceLastPaint_;
    int exceptionsAtStart_ = std::uncaught_exceptions();
};

const QString StateSearching = QStringLiteral("Suche läuft...");
const QString StateDone = QStringLiteral("Suche abgeschlossen");
const QString StateCancelled = QStringLiteral("Suche durch Benutzer abgebrochen");
const QString StateFailed = QStringLiteral("Suche wegen Fehler abgebrochen");

QString countText(int count)
{
    return QString::number(count) + QStringLiteral(" Elemente gefunden");
}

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

// What a run has found but the window does not show yet. The names and the
// count go in together at each paint pass and when the run ends, in the
// order they were found: the grid changes once per paint instead of once
// per file, and shows what was painted.
class FoundNames {
public:
    FoundNames(platform::StringGrid* grid, platform::StatusBar* status) : grid_(grid), status_(status) {}

    void add(const platform::NativeString& name)
    {
        pending_.push_back(platform::toNativeText(name));
        ++count_;
    }
    int count() const { return count_; }

    // By the listing rule: the first name into row 1 while that is empty,
    // every further one into a new last row.
    void showNames()
    {
        if (pending_.empty())
            return;
        auto first = pending_.begin();
        if (grid_->cell(1).isEmpty())
            grid_->setCell(grid_->rowCount() - 1, *first++);
        pending_.erase(pending_.begin(), first);
        grid_->appendRows(std::exchange(pending_, {}));
    }

    void show()
    {
        showNames();
        if (shownCount_ != count_) {
            status_->setPanelText(2, countText(count_));
            shownCount_ = count_;
        }
    }

private:
    platform::StringGrid* grid_;
    platform::StatusBar* status_;
    std::vector<platform::NativeText> pending_;
    int count_ = 0;
    int shownCount_ = 0;
};

// The current file of a run: read block by block until a line holds the
// search text, then finished. The searcher lives as long as the run.
class FileSearch {
public:
    // Whether one of the file's lines holds text; false for an entry that
    // is no regular file. Between the blocks of a long file, and while its
    // bytes are on the way, pending messages run; when that stops the run,
    // the reading ends and only a match already found counts.
    template <typename Stopped>
    bool holdsText(platform::FileFeed& feed, const QString& text, MessagePasses& passes, Stopped stopped)
    {
        platform::LineSearcher& searcher = searcherFor(text);
        if (!searcher.canMatch())
            return false;
        for (;;) {
            std::string_view bytes;
            switch (feed.read(bytes)) {
            case platform::FileFeed::Step::Bytes:
                if (searcher.feed(bytes.data(), bytes.size()))
                    return true;
                if (passes.due()) {
                    passes.run();
                    if (stopped())
                        return false;
                }
                break;
            case platform::FileFeed::Step::Wait:
                passes.wait(feed);
                if (stopped())
                    return false;
                break;
            case platform::FileFeed::Step::End:
            case platform::FileFeed::Step::Skip:
                return false;
            }
        }
    }

    // Done with the file: how its open went is told, it is closed. Throws
    // EInOutError where either failed.
    template <typename Stopped>
    static void finish(platform::FileFeed& feed, MessagePasses& passes, Stopped stopped)
    {
        while (feed.finish() == platform::FileFeed::Step::Wait) {
            passes.wait(feed);
            if (stopped())
                return;
        }
    }

private:
    // The field cannot change while one file is read; between files a change
    // starts a new run, which ends this one. So the text is taken at every
    // file, but the searcher only rebuilt when it differs.
    platform::LineSearcher& searcherFor(const QString& text)
    {
        if (searcher_ && text == text_) {
            searcher_->reset();
        } else {
            text_ = text;
            needle_ = platform::searchTextBytes(text);
            searcher_.emplace(std::string_view(needle_.constData(), static_cast<std::size_t>(needle_.size())));
        }
        return *searcher_;
    }

    QString text_;
    QByteArray needle_;
    std::optional<platform::LineSearcher> searcher_;
};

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

    if (++RunDepth == 1)
        RingWatch::setWatching(false);
    auto leave = std::unique_ptr<TForm1, void (*)(TForm1*)>(this, [](TForm1* form) {
        if (--RunDepth > 0)
            return;
        RingWatch::setWatching(true);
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
    platform::FileFeed feed;
    // The runs this one supersedes open and read nothing more.
    feed.abandonOthers();
    try {
        if (feed.start(FolderPrefix)) {
            FileSearch file;
            do {
                // The entry FolderPrefix + name, read relative to the listed folder.
                if (file.holdsText(feed, Edit1->text(), passes, stopped))
                    found.add(feed.name());
                FileSearch::finish(feed, passes, stopped);
                passes.run();
            } while (feed.next() && !stopped());
        }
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
