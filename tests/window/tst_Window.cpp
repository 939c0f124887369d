// The window after start-up, its keyboard order, what assistive technology
// reads of it, its layout, and how the drive selector and the folder list
// start runs.

#include "support/LayoutCheck.h"
#include "support/WindowFixtures.h"
#include "widgets/Volumes.h"
#ifndef _WIN32
#include "support/Environment.h"
#include "support/FaultFsMount.h"
#endif

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>

using namespace support;

namespace {

// Counts started runs by their first status text.
struct RunCounter {
    int runs = 0;
    explicit RunCounter(TForm1& form)
    {
        QObject::connect(form.StatusBar1, &widgets::StatusBar::panelTextChanged, [this](int p, const QString& t) {
            if (p == 1 && t == QStringLiteral("Suche läuft..."))
                ++runs;
        });
    }
};

void showActive(TForm1& form)
{
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
}

#ifndef _WIN32
// Picks the volume with that root from the drive selector's open list.
void choose(TForm1& form, const widgets::NativeText& root)
{
    widgets::DriveComboBox* selector = form.DriveComboBox1;
    selector->setFocus();
    selector->showPopup();
    QAbstractItemView* view = selector->view();
    QVERIFY(QTest::qWaitForWindowExposed(view->window()));
    QVERIFY(selector->findData(root) >= 0);
    view->setCurrentIndex(view->model()->index(selector->findData(root), 0));
    QTest::keyClick(view, Qt::Key_Return);
    QTRY_VERIFY(!view->isVisible());
}
#endif

// The drive list offers the session's folder's volume, then gone, which
// cannot be entered: choosing gone shows text, nothing moves from stays,
// the selector goes back to the volume of stays, and choosing gone again
// tries again.
void expectVolumeTriedAgain(Session& s, const QString& text, const widgets::NativeText& stays,
                            const widgets::NativeText& gone)
{
    TForm1& form = s.start();
    ErrorBoxes boxes;
    RunCounter counter(form);
    showActive(form);
    const widgets::NativeText home = widgets::volumeRootOf(stays);
    QCOMPARE(form.DriveComboBox1->drive(), home);
    QCOMPARE(form.DriveComboBox1->findData(gone), form.DriveComboBox1->currentIndex() + 1);
    form.DriveComboBox1->setFocus();
    QTest::keyClick(form.DriveComboBox1, Qt::Key_Down);
    QCOMPARE(boxes.texts, QStringList{text});
    QCOMPARE(form.DriveComboBox1->drive(), home);
    // Already back on the first volume: Up moves nothing.
    QTest::keyClick(form.DriveComboBox1, Qt::Key_Up);
    QCOMPARE(boxes.texts, QStringList{text});
    QTest::keyClick(form.DriveComboBox1, Qt::Key_Down);
    QCOMPARE(boxes.texts, (QStringList{text, text}));
    QCOMPARE(counter.runs, 0);
    QCOMPARE(form.DirectoryListBox1->directory(), stays);
    QCOMPARE(QDir::currentPath(), s.dir.path());
    QCOMPARE(form.DriveComboBox1->drive(), home);
    QCOMPARE(form.DriveComboBox1->currentText(), form.DriveComboBox1->itemText(form.DriveComboBox1->findData(home)));
    QCOMPARE(panel(form, 1), QStringLiteral("Bereit"));
}

} // namespace

class tst_Window : public QObject {
    Q_OBJECT
private slots:
    // These flags are global and outlive a window. Qt Test calls this before each test function,
    // so what one run leaves behind cannot influence the next test.
    void init() { StopRequested = SearchFinished = SearchRunning = false; }

    void readyState();
    void tabOrder();
    void accessibleNames();
    void layoutScaledAndCaptionsFit();
    void onlyStatusBarFollowsMaximize();
    void driveSelectorInitialReportChangesNothing();
    void driveChangeStartsOneRun();
    void unreachableVolumeTriedAgain();
#ifdef _WIN32
    void drivesOfTheSystemListed();
#else
    void volumeMountedWhileOpen();
#endif
    void folderChangeThroughList();
    void failingFolderChange();
    void cancelButtonNeverCloses();
};

void tst_Window::readyState()
{
    Session s;
    s.file("a.xml", "abc");
    OpenRecorder opens;
    TForm1& form = s.start();
    RunCounter counter(form);
    showActive(form);
    QCoreApplication::processEvents();

    QCOMPARE(form.windowTitle(), QStringLiteral("Suchprogramm"));
    QCOMPARE(form.StringGrid1->rowCount(), 2);
    QCOMPARE(form.StringGrid1->cell(1), widgets::NativeText());
    QCOMPARE(form.StringGrid1->row(), 1);
    QCOMPARE(form.StringGrid1->headerText(), QStringLiteral("Dateiname"));
    QCOMPARE(form.StringGrid1->columnWidth(0), form.StringGrid1->width());
    QCOMPARE(panel(form, 0), QString());
    QCOMPARE(panel(form, 1), QStringLiteral("Bereit"));
    QCOMPARE(panel(form, 2), QString());
    QCOMPARE(form.Edit1->text(), QString());
    QVERIFY(form.RadioButton1->isChecked());
    QVERIFY(!form.RadioButton2->isChecked());
    QCOMPARE(QApplication::focusWidget(), form.DirectoryListBox1);
    QCOMPARE(form.DirectoryListBox1->directory(), s.folder);
    QCOMPARE(FolderPrefix, widgets::toNativeString(s.prefix()));
    QCOMPARE(counter.runs, 0);
    QVERIFY(opens.opened().isEmpty());
    QVERIFY(!SearchRunning);
    QVERIFY(!form.BitBtn1->isDefault());
    QVERIFY(!form.BitBtn1->autoDefault());
    QCOMPARE(form.BitBtn1->text(), QStringLiteral("Abbrechen"));
    QVERIFY(!form.BitBtn1->icon().isNull());
}

void tst_Window::tabOrder()
{
    Session s;
    TForm1& form = s.start();
    showActive(form);
    // The walk starts at the folder list and the expected order ends with it, so six Tabs close
    // the circle. Each key goes to the widget that has the focus at that moment, so one wrong step
    // also misleads the steps after it.
    form.DirectoryListBox1->setFocus();
    // The second radio button is missing here on purpose: the two buttons share one stop in the
    // order, and the checked one takes it.
    const QList<QWidget*> expected{form.DriveComboBox1, form.Edit1,        form.BitBtn1,
                                   form.StringGrid1,    form.RadioButton1, form.DirectoryListBox1};
    for (QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    // With the second button checked, it takes the first one's place.
    form.RadioButton2->setChecked(true);
    // The grid comes just before the radio buttons, so one Tab from here shows which of them takes
    // the stop. The Backtab at the end checks the same stop from the other side.
    form.StringGrid1->setFocus();
    QTest::keyClick(form.StringGrid1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.RadioButton2);
    QTest::keyClick(form.RadioButton2, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.DirectoryListBox1);
    QTest::keyClick(form.DirectoryListBox1, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), form.RadioButton2);
}

// The window is a window, active and named by its title, and every control
// has a role and a name that a screen reader reads; the search field is
// labelled by its caption, the folder list marks the current folder and
// tells each item's level. The visible captions stay as they are.
void tst_Window::accessibleNames()
{
    Session s;
    QVERIFY(QDir(s.dir.path()).mkdir(QStringLiteral("Unterordner")));
    TForm1& form = s.start();
    showActive(form);

    const QList<std::tuple<QWidget*, QAccessible::Role, QString>> expected{
        {&form, QAccessible::Window, QStringLiteral("Suchprogramm")},
        {form.Label1, QAccessible::StaticText, QStringLiteral("Suchtext:")},
        {form.Edit1, QAccessible::EditableText, QStringLiteral("Suchtext:")},
        {form.DriveComboBox1, QAccessible::ComboBox, QStringLiteral("Laufwerk")},
        {form.DirectoryListBox1, QAccessible::List, QStringLiteral("Ordner")},
        {form.BitBtn1, QAccessible::Button, QStringLiteral("Abbrechen")},
        {form.StringGrid1, QAccessible::Table, QStringLiteral("Gefundene Dateien")},
        {form.StatusBar1, QAccessible::StatusBar, QStringLiteral("Status")},
        {form.RadioButton1, QAccessible::RadioButton, form.RadioButton1->text()},
        {form.RadioButton2, QAccessible::RadioButton, form.RadioButton2->text()},
    };
    for (const auto& [widget, role, name] : expected) {
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(control);
        QCOMPARE(control->role(), role);
        QCOMPARE(control->text(QAccessible::Name), name);
    }
    QVERIFY(QAccessible::queryAccessibleInterface(&form)->state().active);
    QCOMPARE(form.Label1->text(), QStringLiteral("Suchtext:"));
    QVERIFY(form.RadioButton1->text().startsWith(QStringLiteral("Immer mit dem Stadardprogramm")));

    // Labelled-by, and the drive selector's value is still the volume.
    QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(form.Edit1);
    const auto labels = edit->relations(QAccessible::Label);
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.front().first->object(), form.Label1);
    QAccessibleInterface* drives = QAccessible::queryAccessibleInterface(form.DriveComboBox1);
    QCOMPARE(drives->text(QAccessible::Value), form.DriveComboBox1->currentText());
    QCOMPARE(drives->childCount(), 1);
    QCOMPARE(drives->child(0)->object(), form.DriveComboBox1->view());

    QAccessibleInterface* folders = QAccessible::queryAccessibleInterface(form.DirectoryListBox1);
    QCOMPARE(folders->childCount(), form.DirectoryListBox1->count());
    QStringList selected;
    for (int i = 0; i < folders->childCount(); ++i) {
        QAccessibleInterface* item = folders->child(i);
        const int depth = form.DirectoryListBox1->item(i)->data(widgets::DirectoryListBox::DepthRole).toInt();
        QCOMPARE(item->text(QAccessible::Description), QStringLiteral("Ebene %1").arg(depth + 1));
        if (item->state().selected)
            selected << item->text(QAccessible::Name);
    }
    QCOMPARE(selected, QStringList{QFileInfo(s.dir.path()).fileName()});
    QCOMPARE(folders->child(folders->childCount() - 1)->text(QAccessible::Name), QStringLiteral("Unterordner"));
}

// Positions and sizes keep the layout's proportions, scaled by the text
// height of the window font; captions and status texts fit, widening their
// controls.
void tst_Window::layoutScaledAndCaptionsFit()
{
    Session s;
    TForm1& form = s.start();
    showActive(form);
    QCOMPARE(layoutProblems(form), QStringList{});
    const QStringList statusProblems = statusTextProblems(form);
    QVERIFY2(statusProblems.isEmpty(), qPrintable(statusProblems.join(QStringLiteral("; "))));
    QCOMPARE(form.StatusBar1->panelRect(2).right() + 1, form.StatusBar1->width());
    QCOMPARE(form.StringGrid1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(form.StringGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!form.StringGrid1->isSortingEnabled());
}

void tst_Window::onlyStatusBarFollowsMaximize()
{
    Session s;
    TForm1& form = s.start();
    showActive(form);
    // The positions are taken after the window is shown, so that only the resize below can account
    // for a difference.
    const QRect grid = form.StringGrid1->geometry();
    const QRect edit = form.Edit1->geometry();
    form.resize(form.width() + 200, form.height() + 150);
    QCOMPARE(form.StringGrid1->geometry(), grid);
    QCOMPARE(form.Edit1->geometry(), edit);
    // Both values are the last row of pixels inside their rectangle, so they compare directly
    // without adding 1.
    QCOMPARE(form.StatusBar1->geometry().bottom(), form.rect().bottom());
    QCOMPARE(form.StatusBar1->width(), form.width());
}

void tst_Window::driveSelectorInitialReportChangesNothing()
{
    Session s;
    TForm1& form = s.start();
    QSignalSpy drive(form.DriveComboBox1, &widgets::DriveComboBox::changed);
    QSignalSpy folder(form.DirectoryListBox1, &widgets::DirectoryListBox::changed);
    RunCounter counter(form);
    showActive(form);
    QCoreApplication::processEvents();
    QCOMPARE(drive.size(), 1);
    QCOMPARE(folder.size(), 0);
    QCOMPARE(counter.runs, 0);
    QCOMPARE(form.DirectoryListBox1->directory(), s.folder);
}

#ifdef _WIN32
// The drive selector offers the system's drives; stepping to the next fixed
// drive moves the folder list to the folder the system resolves for it and
// starts exactly one run; stepping back returns to the first drive.
void tst_Window::driveChangeStartsOneRun()
{
    Session s;
    TForm1& form = s.start();
    const int start = form.DriveComboBox1->currentIndex();
    QVERIFY(start >= 0);
    const QList<widgets::Volume> volumes = widgets::mountedVolumes();
    if (start + 1 >= volumes.size() || volumes[start + 1].kind != widgets::Volume::Kind::Fixed)
        QSKIP("no fixed drive follows the current one");
    const QString otherRoot = volumes[start + 1].rootPath;
    const QString otherFolder = widgets::volumeEntryFolder(otherRoot);
    form.Edit1->setText(QStringLiteral("abc"));
    RunCounter counter(form);
    QSignalSpy folder(form.DirectoryListBox1, &widgets::DirectoryListBox::changed);
    showActive(form);

    form.DriveComboBox1->setFocus();
    QTest::keyClick(form.DriveComboBox1, Qt::Key_Down);
    QCOMPARE(form.DriveComboBox1->drive(), otherRoot);
    QCOMPARE(form.DirectoryListBox1->directory(), otherFolder);
    QCOMPARE(support::currentFolder(), otherFolder);
    QCOMPARE(FolderPrefix, (otherFolder + '\\').toStdWString());
    QCOMPARE(folder.size(), 1);
    QCOMPARE(counter.runs, 1);
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));

    // The same drive again: nothing moves, no run.
    emit form.DriveComboBox1->changed();
    QCOMPARE(counter.runs, 1);

    const QString firstRoot = volumes[start].rootPath;
    const QString firstFolder = widgets::volumeEntryFolder(firstRoot);
    QTest::keyClick(form.DriveComboBox1, Qt::Key_Up);
    QCOMPARE(form.DriveComboBox1->drive(), firstRoot);
    QCOMPARE(form.DirectoryListBox1->directory(), firstFolder);
    QCOMPARE(widgets::volumeRootOf(firstFolder), firstRoot);
    QCOMPARE(folder.size(), 2);
    QCOMPARE(counter.runs, 2);
}

// A drive letter that has no drive behind it: the error box, nothing moves,
// and choosing it again later tries again.
void tst_Window::unreachableVolumeTriedAgain()
{
    Session s;
    const QString home = widgets::volumeRootOf(s.folder);
    QString gone;
    const DWORD present = ::GetLogicalDrives();
    for (int i = 25; i >= 0 && gone.isEmpty(); --i)
        if ((present & (DWORD{1} << i)) == 0)
            gone = QChar(u'a' + i) + QStringLiteral(":\\");
    QVERIFY(!gone.isEmpty());
    const platform::ScopedRestore volumes(widgets::volumeSource(),
                                          {[=] {
                                               return QList<widgets::Volume>{
                                                   {home, QString(), widgets::Volume::Kind::Fixed},
                                                   {gone, QString(), widgets::Volume::Kind::Removable}};
                                           },
                                           {}});
    expectVolumeTriedAgain(s, QStringLiteral("Ungültiger Dateiname."), s.folder, gone);
}

// Every drive letter the system reports, in order, each with its text as
// the drive list makes it; the current folder's drive is selected.
void tst_Window::drivesOfTheSystemListed()
{
    Session s;
    TForm1& form = s.start();
    QStringList expected;
    const DWORD present = ::GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        const wchar_t root[] = {wchar_t(L'A' + i), L':', L'\\', L'\0'};
        const UINT type = ::GetDriveTypeW(root);
        if ((present & (DWORD{1} << i)) != 0 && type != DRIVE_UNKNOWN && type != DRIVE_NO_ROOT_DIR)
            expected << QChar(u'a' + i) + QStringLiteral(":\\");
    }
    QStringList listed;
    for (int i = 0; i < form.DriveComboBox1->count(); ++i) {
        listed << form.DriveComboBox1->itemData(i).toString();
        QVERIFY(form.DriveComboBox1->itemText(i).startsWith(listed.last().left(2)));
        QVERIFY(!form.DriveComboBox1->itemIcon(i).isNull());
    }
    QCOMPARE(listed, expected);
    QCOMPARE(form.DriveComboBox1->drive(), widgets::volumeRootOf(s.folder));
    QCOMPARE(form.DriveComboBox1->currentText().left(2), s.folder.left(2).toLower());
}
#else
// Two folders presented as volumes: stepping to the other one moves the
// folder list to its root and starts exactly one run.
void tst_Window::driveChangeStartsOneRun()
{
    Session s;
    QTemporaryDir other;
    const QByteArray otherRoot = QFile::encodeName(other.path());
    QVERIFY(writeFile(otherRoot + "/x.xml", "abc"));
    const QByteArray home = s.folder;
    const platform::ScopedRestore volumes(
        widgets::volumeSource(),
        {[=] {
             return QList<widgets::Volume>{{home, QStringLiteral("eins"), widgets::Volume::Kind::Fixed},
                                           {otherRoot, QString(), widgets::Volume::Kind::Removable}};
         },
         [=](const QByteArray& path) { return path.startsWith(otherRoot) ? otherRoot : home; }});
    TForm1& form = s.start();
    form.Edit1->setText(QStringLiteral("abc"));
    RunCounter counter(form);
    QSignalSpy folder(form.DirectoryListBox1, &widgets::DirectoryListBox::changed);
    showActive(form);

    form.DriveComboBox1->setFocus();
    QTest::keyClick(form.DriveComboBox1, Qt::Key_Down);
    QCOMPARE(form.DriveComboBox1->drive(), otherRoot);
    QCOMPARE(form.DirectoryListBox1->directory(), otherRoot);
    QCOMPARE(QDir::currentPath(), other.path());
    QCOMPARE(folder.size(), 1);
    QCOMPARE(counter.runs, 1);
    QCOMPARE(rows(form), QList<QByteArray>{"x.xml"});

    // The same volume again: nothing moves, no run.
    emit form.DriveComboBox1->changed();
    QCOMPARE(counter.runs, 1);
}

// A volume that cannot be entered: the error box, nothing moves, and
// choosing it again later tries again.
void tst_Window::unreachableVolumeTriedAgain()
{
    Session s;
    const QByteArray home = s.folder;
    const QByteArray gone = s.folder + "/not-mounted";
    const platform::ScopedRestore volumes(widgets::volumeSource(),
                                          {[=] {
                                               return QList<widgets::Volume>{
                                                   {home, QString(), widgets::Volume::Kind::Fixed},
                                                   {gone, QString(), widgets::Volume::Kind::Removable}};
                                           },
                                           [=](const QByteArray&) { return home; }});
    expectVolumeTriedAgain(s, QStringLiteral("Datei nicht gefunden."), home, gone);
}

// A volume mounted while the window is open (faultfs in a folder of /tmp,
// which the selector's rules keep): the selector offers it, choosing it
// moves the folder list there and searches it; unmounted, it leaves the
// selector, which stays on the volume the folder list is on.
void tst_Window::volumeMountedWhileOpen()
{
    QTemporaryDir source;
    QVERIFY(writeFile(QFile::encodeName(source.path()) + "/a.xml", "abc"));
    ScopedEnvironment environment;
    environment.set("TMPDIR", "/tmp");
    Session s;
    TForm1& form = s.start();
    form.Edit1->setText(QStringLiteral("abc"));
    RunCounter counter(form);
    showActive(form);
    const QByteArray home = form.DriveComboBox1->drive();
    QCOMPARE(home, widgets::volumeRootOf(s.folder));
    QByteArray mount;
    {
        FAULTFS_MOUNT_OR_QSKIP(fs, QFile::encodeName(source.path()).toStdString(), "");
        mount = QByteArray::fromStdString(fs.mountPoint());
        QTRY_VERIFY_WITH_TIMEOUT(form.DriveComboBox1->findData(mount) >= 0, 10000);
        QCOMPARE(form.DriveComboBox1->drive(), home);
        QCOMPARE(counter.runs, 0);

        choose(form, mount);
        QCOMPARE(form.DirectoryListBox1->directory(), mount);
        QCOMPARE(form.DriveComboBox1->drive(), mount);
        QCOMPARE(counter.runs, 1);
        QCOMPARE(rows(form), QList<QByteArray>{"a.xml"});

        choose(form, home);
        QCOMPARE(form.DirectoryListBox1->directory(), home);
        QCOMPARE(counter.runs, 2);
    }
    QTRY_VERIFY_WITH_TIMEOUT(form.DriveComboBox1->findData(mount) < 0, 10000);
    QCOMPARE(form.DriveComboBox1->drive(), home);
    QCOMPARE(form.DirectoryListBox1->directory(), home);
    QCOMPARE(counter.runs, 2);
}
#endif

void tst_Window::folderChangeThroughList()
{
    Session s;
    QVERIFY(QDir(s.dir.path()).mkdir(QStringLiteral("sub")));
    QVERIFY(writeFile(s.path("sub") + separator + "in.xml", "abc"));
    TForm1& form = s.start();
    form.Edit1->setText(QStringLiteral("abc"));
    RunCounter counter(form);
    showActive(form);

    QListWidgetItem* sub = nullptr;
    for (int i = 0; i < form.DirectoryListBox1->count(); ++i)
        if (form.DirectoryListBox1->item(i)->text().trimmed() == QStringLiteral("sub"))
            sub = form.DirectoryListBox1->item(i);
    QVERIFY(sub);
    const QPoint at = form.DirectoryListBox1->visualItemRect(sub).center();
    QTest::mouseClick(form.DirectoryListBox1->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(counter.runs, 0);
    QTest::mouseDClick(form.DirectoryListBox1->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(counter.runs, 1);
    QCOMPARE(QDir::currentPath(), s.dir.path() + QStringLiteral("/sub"));
    QCOMPARE(FolderPrefix, widgets::toNativeString(s.path("sub") + separator));
    QCOMPARE(rows(form), QList<widgets::NativeText>{"in.xml"});
}

// A folder that vanished after it was listed: the error box, and nothing
// moves: folder, current directory, prefix, list and status stay, and the
// folder list's highlight goes back to the current folder.
void tst_Window::failingFolderChange()
{
    Session s;
    QVERIFY(QDir(s.dir.path()).mkdir(QStringLiteral("gone")));
    s.file("a.xml", "abc");
    TForm1& form = s.start();
    form.Edit1->setText(QStringLiteral("abc"));
    ErrorBoxes boxes;
    RunCounter counter(form);
    showActive(form);
    QVERIFY(QDir(s.dir.path()).rmdir(QStringLiteral("gone")));

    QListWidgetItem* gone = nullptr;
    for (int i = 0; i < form.DirectoryListBox1->count(); ++i)
        if (form.DirectoryListBox1->item(i)->text().trimmed() == QStringLiteral("gone"))
            gone = form.DirectoryListBox1->item(i);
    QVERIFY(gone);
    form.DirectoryListBox1->setCurrentItem(gone);
    form.DirectoryListBox1->setFocus();
    QTest::keyClick(form.DirectoryListBox1, Qt::Key_Return);

    QCOMPARE(boxes.texts, QStringList{QStringLiteral("Datei nicht gefunden.")});
    QCOMPARE(counter.runs, 0);
    QCOMPARE(form.DirectoryListBox1->directory(), s.folder);
    QCOMPARE(
        form.DirectoryListBox1->currentItem()->data(widgets::DirectoryListBox::PathRole).value<widgets::NativeText>(),
        s.folder);
    QCOMPARE(QDir::currentPath(), s.dir.path());
    QCOMPARE(FolderPrefix, widgets::toNativeString(s.prefix()));
    QCOMPARE(rows(form), QList<widgets::NativeText>{"a.xml"});
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
}

void tst_Window::cancelButtonNeverCloses()
{
    Session s;
    TForm1& form = s.start();
    showActive(form);
    // No search is running here, so the button has nothing to stop. Escape and Return are tried as
    // well, because in a dialog they often close the window or press a button.
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    QTest::keyClick(form.Edit1, Qt::Key_Escape);
    QTest::keyClick(form.Edit1, Qt::Key_Return);
    // A close that was only queued would take effect here, before visibility is checked.
    QCoreApplication::processEvents();
    QVERIFY(form.isVisible());
}

QTEST_MAIN(tst_Window)
#include "tst_Window.moc"
