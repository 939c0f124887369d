/*
 * Checks a combo box that lists mounted volumes, mostly against temporary folders posing as
 * volumes and in two tests against the machine's real mounts. init() builds the folders, installs
 * a substitute volume source and moves into "one"; cleanup() puts all that back. The box picks its
 * first selection from the process's current folder, so a test that needs another folder enters it
 * before it constructs the box. Spies attached after show() miss the signal of the first showing
 * and count only later ones.
 */
#include "support/Environment.h"
#include "support/FaultFsMount.h"
#include "support/Files.h"
#include "widgets/DriveComboBox.h"
#include "widgets/Volumes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QShortcut>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using widgets::DriveComboBox;
using widgets::Volume;

using support::makeDir;
using support::removeTree;

namespace {

// The window around the box; remembers the keys that reach it and counts
// its Esc shortcut, as a window closing on Esc would have it.
class Window : public QWidget {
public:
    // A triggered QShortcut takes the key press before a widget sees it, so an Esc that reaches
    // the window is counted here and does not appear in keys.
    Window()
    {
        connect(new QShortcut(Qt::Key_Escape, this), &QShortcut::activated, this, [this] { ++escapes; });
    }

    QList<int> keys;
    int escapes = 0;

protected:
    // Qt offers a key press to the parent widget when the focused child ignores it. Whatever lands
    // here is therefore a key the box did not accept.
    void keyPressEvent(QKeyEvent* event) override
    {
        keys.append(event->key());
        QWidget::keyPressEvent(event);
    }
};

} // namespace

class tst_DriveComboBox : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void itemsShowPathAndLabel();
    void iconForEveryKind_data();
    void iconForEveryKind();
    void rootNotValidUtf8();
    void initialSelection_data();
    void initialSelection();
    void changedOnFirstShowOnly();
    void keyboardStepsFireEach_data();
    void keyboardStepsFireEach();
    void wheelStepFires();
    void popupChoiceFires_data();
    void popupChoiceFires();
    void escapeClosesPopupOnly_data();
    void escapeClosesPopupOnly();
    void realMountedVolumes();
    void listFollowsMounts();
    void newListKeepsTheSelection_data();
    void newListKeepsTheSelection();
    void openListKeepsItsRow();

private:
    // Presents the given folders below the temporary folder as volumes.
    void presentVolumes(const QList<Volume>& relative);
    // An empty name gives root_ with a trailing slash, which equals neither root_ nor an empty
    // drive; tests treat empty names apart for that reason.
    QByteArray at(const QByteArray& name) const { return root_ + '/' + name; }
    // Moves the process into the named folder below the temporary folder.
    bool enter(const QByteArray& name) const { return ::chdir(at(name).constData()) == 0; }
    bool show(Window& window, DriveComboBox*& combo);

    QByteArray savedCwd_;
    std::optional<QTemporaryDir> tmp_;
    // While this holds a value, widgets::volumeSource() is the substitute; resetting it puts the
    // previous source back, which the tests on real mounts do first.
    std::optional<platform::ScopedRestore<widgets::VolumeSource>> volumes_;
    QByteArray root_;
};

void tst_DriveComboBox::init()
{
    savedCwd_ = support::currentFolder();
    tmp_.emplace();
    QVERIFY(tmp_->isValid());
    char real[PATH_MAX];
    // The system reports the current folder with links resolved, while the substitute source
    // compares paths as text. With an unresolved temporary path, a folder inside "one" could match
    // no root.
    QVERIFY(::realpath(QFile::encodeName(tmp_->path()).constData(), real));
    root_ = real;
    for (const char* name : {"one", "one/sub", "two", "two/sub", "three"})
        QVERIFY(makeDir(at(name)));
    // Two roots with a label and one without cover both forms of item text; the order fixes the
    // indexes 0, 1 and 2 the tests expect.
    presentVolumes({{"one", QStringLiteral("Daten"), Volume::Kind::Fixed},
                    {"two", QString(), Volume::Kind::Removable},
                    {"three", QStringLiteral("Netz"), Volume::Kind::Network}});
    QVERIFY(enter("one"));
}

void tst_DriveComboBox::cleanup()
{
    // Leaving comes first because the current folder may lie inside the tree removed below.
    QVERIFY(::chdir(savedCwd_.constData()) == 0);
    volumes_.reset();
    QVERIFY(removeTree(root_));
    tmp_.reset();
}

void tst_DriveComboBox::presentVolumes(const QList<Volume>& relative)
{
    QList<Volume> volumes;
    for (const Volume& v : relative)
        volumes.append({at(v.rootPath), v.label, v.kind});
    volumes_.reset();
    // The source has two functions: one lists the volumes, the other maps a path to the root of
    // its volume. Both capture the list by value, as they outlive this call.
    volumes_.emplace(widgets::volumeSource(),
                     widgets::VolumeSource{[volumes] { return volumes; },
                                           [volumes](const QByteArray& path) {
                                               // The added slash keeps a match on whole path
                                               // components: root ".../one" takes ".../one/sub" but
                                               // would not take ".../one2". The first match in list
                                               // order wins.
                                               for (const Volume& v : volumes) {
                                                   if (path == v.rootPath || path.startsWith(v.rootPath + '/'))
                                                       return v.rootPath;
                                               }
                                               // For a path under none of the roots the answer is
                                               // "/", which the list does not hold, so the box
                                               // finds no item to select.
                                               return QByteArray("/");
                                           }});
}

bool tst_DriveComboBox::show(Window& window, DriveComboBox*& combo)
{
    combo = new DriveComboBox(&window);
    combo->move(10, 10);
    window.resize(400, 100);
    window.show();
    combo->setFocus();
    return QTest::qWaitForWindowExposed(&window);
}

void tst_DriveComboBox::itemsShowPathAndLabel()
{
    DriveComboBox combo;

    QVERIFY(!combo.isEditable());
    QCOMPARE(combo.count(), 3);
    const QByteArrayList roots{at("one"), at("two"), at("three")};
    const QStringList texts{QFile::decodeName(at("one")) + QStringLiteral(" [Daten]"), QFile::decodeName(at("two")),
                            QFile::decodeName(at("three")) + QStringLiteral(" [Netz]")};
    for (int i = 0; i < combo.count(); ++i) {
        QCOMPARE(combo.itemText(i), texts.at(i));
        QCOMPARE(combo.itemData(i).toByteArray(), roots.at(i));
    }
}

void tst_DriveComboBox::iconForEveryKind_data()
{
    // The kind travels as an int, which Qt's test tables can store without registering the enum,
    // and is cast back in the test.
    QTest::addColumn<int>("kind");

    QTest::addRow("fixed") << int(Volume::Kind::Fixed);
    QTest::addRow("removable") << int(Volume::Kind::Removable);
    QTest::addRow("network") << int(Volume::Kind::Network);
    QTest::addRow("optical") << int(Volume::Kind::Optical);
    QTest::addRow("RAM") << int(Volume::Kind::Ram);
}

void tst_DriveComboBox::iconForEveryKind()
{
    QFETCH(int, kind);
    presentVolumes({{"one", QString(), Volume::Kind(kind)}});

    DriveComboBox combo;

    QCOMPARE(combo.count(), 1);
    QVERIFY(!combo.itemIcon(0).isNull());
    // An icon can be non-null and still have nothing to draw, for example when its image file is
    // missing; only asking for a pixmap shows that.
    QVERIFY(!combo.itemIcon(0).pixmap(16).isNull());
}

void tst_DriveComboBox::rootNotValidUtf8()
{
    // The bytes ff and fe occur in no valid UTF-8 text, so decoding them cannot be relied on to be
    // reversible. The box has to keep the root as bytes for drive() to match.
    QVERIFY(makeDir(at("\xff\xfe")));
    presentVolumes(
        {{"one", QString(), Volume::Kind::Fixed}, {"\xff\xfe", QStringLiteral("Stick"), Volume::Kind::Removable}});
    QVERIFY(enter("\xff\xfe"));

    DriveComboBox combo;

    QCOMPARE(combo.currentIndex(), 1);
    QCOMPARE(combo.drive(), at("\xff\xfe"));
    QCOMPARE(combo.itemText(1), QFile::decodeName(at("\xff\xfe")) + QStringLiteral(" [Stick]"));
}

void tst_DriveComboBox::initialSelection_data()
{
    QTest::addColumn<QByteArray>("cwd");
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("drive");

    QTest::addRow("at a volume's root") << QByteArray("one") << 0 << QByteArray("one");
    QTest::addRow("inside a volume") << QByteArray("two/sub") << 1 << QByteArray("two");
    QTest::addRow("on the last volume") << QByteArray("three") << 2 << QByteArray("three");
    // An empty cwd stands for root_, the parent of the three volumes. The lookup answers "/", no
    // item holds that, and the box shows index -1 with an empty drive.
    QTest::addRow("on no listed volume") << QByteArray() << -1 << QByteArray();
}

void tst_DriveComboBox::initialSelection()
{
    QFETCH(QByteArray, cwd);
    QFETCH(int, index);
    QFETCH(QByteArray, drive);
    QVERIFY(cwd.isEmpty() ? ::chdir(root_.constData()) == 0 : enter(cwd));

    DriveComboBox combo;

    QCOMPARE(combo.currentIndex(), index);
    QCOMPARE(combo.drive(), drive.isEmpty() ? QByteArray() : at(drive));
}

void tst_DriveComboBox::changedOnFirstShowOnly()
{
    QVERIFY(enter("two/sub"));
    Window window;
    // Built by hand instead of through show(), because the spy must be in place before the first
    // showing.
    auto* combo = new DriveComboBox(&window);
    QSignalSpy spy(combo, &DriveComboBox::changed);
    // Recording the drive inside the slot shows that the selection is already in place when the
    // signal goes out, not merely afterwards.
    QByteArray driveAtSignal;
    connect(combo, &DriveComboBox::changed, combo, [&] { driveAtSignal = combo->drive(); });
    QCOMPARE(spy.count(), 0);

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(driveAtSignal, at("two"));

    window.hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(spy.count(), 1);
}

void tst_DriveComboBox::keyboardStepsFireEach_data()
{
    QTest::addColumn<QByteArray>("cwd");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QByteArrayList>("drives"); // after each key that moves

    QTest::addRow("Down once") << QByteArray("one") << QList<int>{Qt::Key_Down} << QByteArrayList{"two"};
    QTest::addRow("Down twice") << QByteArray("one") << QList<int>{Qt::Key_Down, Qt::Key_Down}
                                << QByteArrayList{"two", "three"};
    QTest::addRow("Down then Up") << QByteArray("one") << QList<int>{Qt::Key_Down, Qt::Key_Up}
                                  << QByteArrayList{"two", "one"};
    QTest::addRow("End") << QByteArray("one") << QList<int>{Qt::Key_End} << QByteArrayList{"three"};
    QTest::addRow("Home") << QByteArray("three") << QList<int>{Qt::Key_Home} << QByteArrayList{"one"};
    // At either end the key moves nothing, so the list of expected drives is empty and no signal
    // may come.
    QTest::addRow("Up on the first") << QByteArray("one") << QList<int>{Qt::Key_Up} << QByteArrayList{};
    QTest::addRow("Down on the last") << QByteArray("three") << QList<int>{Qt::Key_Down} << QByteArrayList{};
}

void tst_DriveComboBox::keyboardStepsFireEach()
{
    QFETCH(QByteArray, cwd);
    QFETCH(QList<int>, keys);
    QFETCH(QByteArrayList, drives);
    QVERIFY(enter(cwd));

    Window window;
    DriveComboBox* combo = nullptr;
    QVERIFY(show(window, combo));
    QSignalSpy spy(combo, &DriveComboBox::changed);
    // Each signal appends the drive at that moment, so the comparison below checks number, order
    // and timing of the signals at once.
    QByteArrayList seen;
    connect(combo, &DriveComboBox::changed, combo, [&] { seen.append(combo->drive()); });

    for (int key : keys)
        QTest::keyClick(combo, Qt::Key(key));

    QByteArrayList expected;
    for (const QByteArray& d : drives)
        expected.append(at(d));
    QCOMPARE(seen, expected);
    QCOMPARE(combo->drive(), expected.isEmpty() ? at(cwd) : expected.last());
    // Empty also for Up on the first and Down on the last item: the box accepts these keys
    // although they change nothing.
    QVERIFY(window.keys.isEmpty());
}

void tst_DriveComboBox::wheelStepFires()
{
    Window window;
    DriveComboBox* combo = nullptr;
    QVERIFY(show(window, combo));
    QSignalSpy spy(combo, &DriveComboBox::changed);

    const QPointF inside = combo->rect().center();
    // An angle delta of 120 is one notch of a common wheel; the negative sign turns it towards the
    // user, which moves from index 0 to 1. sendEvent() delivers at once, so the event can live on
    // the stack.
    QWheelEvent wheel(inside, combo->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(combo, &wheel);

    QCOMPARE(spy.count(), 1);
    QCOMPARE(combo->drive(), at("two"));
}

void tst_DriveComboBox::popupChoiceFires_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("row");

    QTest::addRow("mouse on another volume") << "mouse" << 2;
    // Choosing the volume already shown counts as a choice too: one signal, though the index stays
    // 0.
    QTest::addRow("mouse on the same volume") << "mouse" << 0;
    QTest::addRow("Down and Enter") << "Enter" << 1;
    QTest::addRow("Down and Return") << "Return" << 1;
}

void tst_DriveComboBox::popupChoiceFires()
{
    QFETCH(QString, how);
    QFETCH(int, row);

    Window window;
    DriveComboBox* combo = nullptr;
    QVERIFY(show(window, combo));
    QSignalSpy spy(combo, &DriveComboBox::changed);

    combo->showPopup();
    QAbstractItemView* view = combo->view();
    // The popup is a top-level window of its own, so it needs its own wait for exposure before
    // input is sent.
    QVERIFY(QTest::qWaitForWindowExposed(view->window()));
    if (how == QLatin1String("mouse")) {
        const QPoint spot = view->visualRect(view->model()->index(row, 0)).center();
        QTest::mouseMove(view->viewport(), spot);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, spot);
    } else {
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, how == QLatin1String("Enter") ? Qt::Key_Enter : Qt::Key_Return);
    }

    QTRY_VERIFY(!view->isVisible());
    // One signal for the whole choice: moving the highlight with Down must stay silent until Enter
    // or Return confirms it.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(combo->currentIndex(), row);
    QCOMPARE(combo->drive(), combo->itemData(row).toByteArray());
    QVERIFY(window.keys.isEmpty());
}

void tst_DriveComboBox::escapeClosesPopupOnly_data()
{
    QTest::addColumn<bool>("toWindow");

    QTest::addRow("Esc to the popup's list") << false;
    QTest::addRow("Esc to the popup's window, as the window system sends it") << true;
}

void tst_DriveComboBox::escapeClosesPopupOnly()
{
    QFETCH(bool, toWindow);
    Window window;
    DriveComboBox* combo = nullptr;
    QVERIFY(show(window, combo));
    QSignalSpy spy(combo, &DriveComboBox::changed);

    combo->showPopup();
    QAbstractItemView* view = combo->view();
    QVERIFY(QTest::qWaitForWindowExposed(view->window()));
    // Moves the highlight to "two" first, so that the drive check below can tell a cancelled
    // choice from an accepted one.
    QTest::keyClick(view, Qt::Key_Down);
    // Sending to the QWindow leaves it to Qt to find the receiving widget, as for a real key
    // press; the other way names the list as receiver.
    if (toWindow)
        QTest::keyClick(view->window()->windowHandle(), Qt::Key_Escape);
    else
        QTest::keyClick(view, Qt::Key_Escape);

    QTRY_VERIFY(!view->isVisible());
    // The Esc must neither travel up to the window as a key nor set off its shortcut; the two are
    // recorded apart.
    QVERIFY(window.keys.isEmpty());
    QCOMPARE(window.escapes, 0);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(combo->drive(), at("one"));

    // With the popup closed, Esc belongs to the window.
    QTest::keyClick(combo, Qt::Key_Escape);
    QCOMPARE(window.escapes, 1);
}

// The real box on this machine: one item a mounted volume; started in "/",
// it selects "/".
void tst_DriveComboBox::realMountedVolumes()
{
    volumes_.reset();
    const QList<Volume> volumes = widgets::mountedVolumes();
    QVERIFY(::chdir("/") == 0);
    DriveComboBox combo;
    QCOMPARE(combo.count(), volumes.size());
    QCOMPARE(combo.drive(), QByteArray("/"));
}

// A real mount while the box is shown: faultfs in a folder of /tmp, which
// the box's rules keep (TMPDIR may name a folder of /run, which they do
// not), listed with its path and an icon, and gone again once unmounted.
// The selection stays, and changed() never fires.
void tst_DriveComboBox::listFollowsMounts()
{
    volumes_.reset();
    support::ScopedEnvironment environment;
    environment.set("TMPDIR", "/tmp");
    Window window;
    DriveComboBox* combo = nullptr;
    QVERIFY(show(window, combo));
    const QByteArray shown = combo->drive();
    QSignalSpy spy(combo, &DriveComboBox::changed);
    QByteArray mount;
    {
        // Skips the test where no mount can be made. The mount lives until fs leaves this block,
        // so the closing brace is the unmount.
        FAULTFS_MOUNT_OR_QSKIP(fs, at("one").toStdString(), "");
        mount = QByteArray::fromStdString(fs.mountPoint());
        QVERIFY(widgets::isUserVolume(mount, "fuse.faultfs"));
        // The box learns of the mount in its own time, so this runs the event loop until the item
        // appears, for at most ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(combo->findData(mount) >= 0, 10000);
        const int item = combo->findData(mount);
        QCOMPARE(combo->itemText(item), QFile::decodeName(mount));
        QVERIFY(!combo->itemIcon(item).pixmap(16).isNull());
        QCOMPARE(combo->drive(), shown);
    }
    QTRY_VERIFY_WITH_TIMEOUT(combo->findData(mount) < 0, 10000);
    QCOMPARE(combo->drive(), shown);
    QCOMPARE(spy.count(), 0);
}

void tst_DriveComboBox::newListKeepsTheSelection_data()
{
    QTest::addColumn<QByteArray>("shownBefore");
    QTest::addColumn<QByteArray>("cwd"); // empty: a folder on no listed volume
    QTest::addColumn<QByteArrayList>("roots");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QByteArray>("shown"); // empty: none

    QTest::addRow("a volume added") << QByteArray("two") << QByteArray("one")
                                    << QByteArrayList{"one", "two", "three", "four"}
                                    << QStringList{"Daten", "", "Netz", ""} << QByteArray("two");
    QTest::addRow("a volume removed") << QByteArray("three") << QByteArray("one") << QByteArrayList{"one", "three"}
                                      << QStringList{"Daten", "Netz"} << QByteArray("three");
    QTest::addRow("a label changed") << QByteArray("one") << QByteArray("one") << QByteArrayList{"one", "two", "three"}
                                     << QStringList{"Neu", "", "Netz"} << QByteArray("one");
    // Here "one" goes from index 0 to 1; a selection kept by number would show "three".
    QTest::addRow("another order") << QByteArray("one") << QByteArray("one") << QByteArrayList{"three", "one"}
                                   << QStringList{"Netz", "Daten"} << QByteArray("one");
    QTest::addRow("the shown volume gone: the current folder's instead")
        << QByteArray("two") << QByteArray("three") << QByteArrayList{"one", "three"} << QStringList{"Daten", "Netz"}
        << QByteArray("three");
    QTest::addRow("the shown volume gone, the current folder on none")
        << QByteArray("two") << QByteArray() << QByteArrayList{"one", "three"} << QStringList{"Daten", "Netz"}
        << QByteArray();
}

// The box lists the new volumes in their order, with their texts; the
// selection stays on its volume, or goes to the current folder's where its
// own has gone. changed() never fires.
void tst_DriveComboBox::newListKeepsTheSelection()
{
    QFETCH(QByteArray, shownBefore);
    QFETCH(QByteArray, cwd);
    QFETCH(QByteArrayList, roots);
    QFETCH(QStringList, labels);
    QFETCH(QByteArray, shown);
    QVERIFY(makeDir(at("four")));
    DriveComboBox combo;
    combo.setDrive(at(shownBefore));
    QCOMPARE(combo.drive(), at(shownBefore));
    QVERIFY(cwd.isEmpty() ? ::chdir(root_.constData()) == 0 : enter(cwd));
    QSignalSpy spy(&combo, &DriveComboBox::changed);

    QList<Volume> relative;
    for (qsizetype i = 0; i < roots.size(); ++i)
        relative.append({roots.at(i), labels.at(i), Volume::Kind::Fixed});
    // Changes the source as well as the list given to setVolumes(), so the two agree on which
    // volumes exist.
    presentVolumes(relative);
    const QList<Volume> volumes = widgets::mountedVolumes();
    combo.setVolumes(volumes);

    QCOMPARE(combo.count(), volumes.size());
    for (int i = 0; i < combo.count(); ++i) {
        QCOMPARE(combo.itemData(i).toByteArray(), volumes.at(i).rootPath);
        QCOMPARE(combo.itemText(i), widgets::volumeText(volumes.at(i)));
    }
    QCOMPARE(combo.drive(), shown.isEmpty() ? QByteArray() : at(shown));
    QCOMPARE(spy.count(), 0);
}

// The open list of volumes keeps its highlighted volume and stays open when
// a volume is added above it and another removed.
void tst_DriveComboBox::openListKeepsItsRow()
{
    QVERIFY(makeDir(at("zero")));
    Window window;
    DriveComboBox* combo = nullptr;
    QVERIFY(show(window, combo));
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    QVERIFY(QTest::qWaitForWindowExposed(view->window()));
    // Highlights "three" while the box itself still shows "one": the two positions have to survive
    // the new list separately.
    view->setCurrentIndex(view->model()->index(combo->findData(at("three")), 0));

    // Adding "zero" pushes "one" from row 0 to 1, and with "two" gone "three" is on row 2 before
    // and after. The checks below therefore compare roots, not rows.
    presentVolumes({{"zero", QString(), Volume::Kind::Fixed},
                    {"one", QStringLiteral("Daten"), Volume::Kind::Fixed},
                    {"three", QStringLiteral("Netz"), Volume::Kind::Network}});
    combo->setVolumes(widgets::mountedVolumes());

    QVERIFY(view->isVisible());
    QCOMPARE(view->currentIndex().data(Qt::UserRole).toByteArray(), at("three"));
    QCOMPARE(combo->drive(), at("one"));
}

// Supplies main() with a QApplication; the moc output is included below because the Q_OBJECT class
// is defined in this source file.
QTEST_MAIN(tst_DriveComboBox)
#include "tst_DriveComboBox_posix.moc"
