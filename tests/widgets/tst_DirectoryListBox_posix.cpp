/*
 * Drives a DirectoryListBox by mouse, keys and direct calls, and checks that its rows, its
 * directory(), the working folder of the process and the changed signal agree afterwards. Before
 * each test a fresh folder tree is built, its folder top becomes the working folder, and a hook
 * collects error messages in a list instead of showing them. A box starts in the working folder,
 * so a test that needs another start calls chdir before it creates the box. Paths are handled as
 * bytes throughout, because a folder name need not be valid UTF-8. The expected rows are computed
 * from the path by a helper and compared as text.
 */
#include "platform/InOutError.h"
#include "support/FaultFsMount.h"
#include "support/Files.h"
#include "support/FocusCheck.h"
#include "support/FolderListRows.h"
#include "widgets/DirectoryListBox.h"
#include "widgets/ErrorBox.h"
#include "widgets/Volumes.h"

#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using support::currentPath;
using support::itemFor;
using support::row;
using support::rows;
using support::show;
using widgets::DirectoryListBox;

using support::makeDir;
using support::removeTree;

namespace {

// O_EXCL makes this fail when the name is already taken, so a mistake in the test's tree shows up
// at once. The result is true only if closing worked too.
bool makeFile(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    return fd >= 0 && ::close(fd) == 0;
}

// The target is stored as given and need not exist, which is how the dangling link is made. A
// relative target counts from the folder that holds the link.
bool makeLink(const QByteArray& target, const QByteArray& path)
{
    return ::symlink(target.constData(), path.constData()) == 0;
}

// The rows the list shows for the folder path: root, the folders on the way,
// the folder itself, then the given subfolder names in the given order.
QStringList expectedRows(const QByteArray& path, const QByteArrayList& subfolders)
{
    // For "/tmp/x" with the subfolder "a" this gives "/" at depth 0, "tmp" at 1, "x" at 2 and "a"
    // at 3, each with its full path.
    QStringList lines{row(0, QStringLiteral("/"), "/")};
    QByteArray walked;
    int depth = 0;
    for (const QByteArray& part : path.split('/')) {
        // Splitting at "/" leaves an empty part before the leading slash. The path "/" consists of
        // empty parts only, so it adds no row and its subfolders get depth 1.
        if (part.isEmpty())
            continue;
        walked += '/' + part;
        lines << row(++depth, QFile::decodeName(part), walked);
    }
    // The root already ends in a slash; adding another would give paths like "//usr", which match
    // no row.
    const QByteArray prefix = path == "/" ? path : path + '/';
    for (const QByteArray& name : subfolders)
        lines << row(depth + 1, QFile::decodeName(name), prefix + name);
    return lines;
}

// The item must not be null. The scrolling comes first because visualItemRect is measured in the
// viewport, and a click on a row outside it would miss. The event goes to the viewport, where item
// views take their mouse input.
void doubleClick(DirectoryListBox& box, QListWidgetItem* item)
{
    box.scrollToItem(item);
    QTest::mouseDClick(box.viewport(), Qt::LeftButton, {}, box.visualItemRect(item).center());
}

// QIcon has no comparison, so icons are compared by their pixels at size 16.
QImage imageOf(const QIcon& icon)
{
    return icon.pixmap(16).toImage();
}

// One message the error box was asked to show.
struct ShownBox {
    QString text;
    QString caption;
};

} // namespace

class tst_DirectoryListBox : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs init before and cleanup after every test slot, and again for each row of a data
    // table, so no test sees folders changed by another.
    void init();
    void cleanup();

    // Qt Test finds the tests as private slots. A slot whose name ends in _data fills the table
    // for the slot named without that ending and is not run as a test itself.
    void listsPathCurrentFolderAndSortedSubfolders();
    void listsRootFolder();
    void opensFolder_data();
    void opensFolder();
    void clickAndArrowsOnlyMoveHighlight_data();
    void clickAndArrowsOnlyMoveHighlight();
    void openingCurrentFolderChangesNothing_data();
    void openingCurrentFolderChangesNothing();
    void failedOpenShowsErrorAndChangesNothing_data();
    void failedOpenShowsErrorAndChangesNothing();
    void folderWithoutAccess();
    void setDirectoryThrowsAndChangesNothing_data();
    void setDirectoryThrowsAndChangesNothing();
    void folderNameNotValidUtf8();
    void setDrive_data();
    void setDrive();
    void setDriveOnRealVolume();
    void setDriveToMissingMountThrows();
    void slotMovingAgainFromChanged();
    void startsEmptyWhenWorkingDirectoryVanished();
    void rowHeightFollowsFont_data();
    void rowHeightFollowsFont();
    void focusIsVisible();

private:
    // Resolves "name" against the fixture's top folder, ".." to its parent,
    // an absolute path as it is.
    QByteArray at(const QByteArray& where) const;

    // The working folder belongs to the whole process, so it is kept here and put back by cleanup.
    QByteArray savedCwd_;
    // Optional, since this object lives through all tests while each of them needs a new temporary
    // folder.
    std::optional<QTemporaryDir> tmp_;
    // While this is set, error messages go into boxes_. cleanup resets it so that the hook does
    // not outlast the test.
    std::optional<platform::ScopedRestore<widgets::ErrorBoxHook>> boxHook_;
    QByteArray root_; // the temporary folder, canonical
    QByteArray top_;  // root_/top: the folder the list starts in
    // In the order shown. Empty at the end of a test means that no error was reported to the user.
    QList<ShownBox> boxes_;
};

QByteArray tst_DirectoryListBox::at(const QByteArray& where) const
{
    if (where.startsWith('/'))
        return where;
    // Gives root_ and not top_ + "/..", because the result is compared byte by byte with the paths
    // in the rows.
    if (where == "..")
        return root_;
    return top_ + '/' + where;
}

void tst_DirectoryListBox::init()
{
    savedCwd_ = support::currentFolder();
    tmp_.emplace();
    QVERIFY(tmp_->isValid());
    char real[PATH_MAX];
    // The temporary folder may be reached through a symbolic link, but the system reports the
    // working folder without links. Without this step the comparisons with top_ would fail on such
    // a machine.
    QVERIFY(::realpath(QFile::encodeName(tmp_->path()).constData(), real));
    root_ = real;
    top_ = root_ + "/top";
    QVERIFY(makeDir(top_));
    // Upper and lower case, a hidden name and the pair Same and same give the sorting something to
    // decide. Tests rely on delta and Gamma staying empty, as they remove them with rmdir.
    for (const char* name : {"Alpha", ".b", "beta", "delta", "Gamma", "Same", "same"})
        QVERIFY(makeDir(top_ + '/' + name));
    QVERIFY(makeDir(top_ + "/Alpha/inner"));
    QVERIFY(makeDir(top_ + "/beta/Zeta"));
    QVERIFY(makeDir(top_ + "/beta/eta"));
    QVERIFY(makeFile(top_ + "/beta/file.xml"));
    // Four entries test what counts as a subfolder: a link to a folder, a file, a link to a file
    // and a link that leads nowhere. Of these just the first may appear in the list.
    QVERIFY(makeLink("Alpha", top_ + "/link"));
    QVERIFY(makeFile(top_ + "/file.xml"));
    QVERIFY(makeLink("file.xml", top_ + "/filelink"));
    QVERIFY(makeLink("nowhere", top_ + "/dangling"));
    // Has to happen before a test creates its box, which takes its first folder from here.
    QVERIFY(::chdir(top_.constData()) == 0);
    // The test object is the same for all tests, so messages from the one before would still be
    // there.
    boxes_.clear();
    boxHook_.emplace(widgets::errorBoxHook(), [this](const QString& text, const QString& caption) {
        boxes_.append({text, caption});
    });
}

void tst_DirectoryListBox::cleanup()
{
    // Comes first, so that the process is not standing in the tree that is about to be deleted.
    QVERIFY(::chdir(savedCwd_.constData()) == 0);
    boxHook_.reset();
    // Done with byte paths, as some tests create names that a QString cannot carry unchanged.
    QVERIFY(removeTree(root_));
    tmp_.reset();
}

void tst_DirectoryListBox::listsPathCurrentFolderAndSortedSubfolders()
{
    DirectoryListBox box;
    QVERIFY(show(box));

    QCOMPARE(box.directory(), top_);
    // The order ignores case, so beta comes before delta and Gamma after it. Same and same differ
    // only in case, and the capital letter, with the smaller byte value, comes first.
    QCOMPARE(rows(box), expectedRows(top_, {".b", "Alpha", "beta", "delta", "Gamma", "link", "Same", "same"}));
    QCOMPARE(currentPath(box), top_);
    QVERIFY(box.currentItem()->isSelected());

    // Three rows stand for the three kinds: a folder on the way, the current folder and a
    // subfolder. Each kind needs a picture of its own, and all folders on the way share one, as
    // the check with "/" shows.
    const QImage pathIcon = imageOf(itemFor(box, root_)->icon());
    const QImage currentIcon = imageOf(itemFor(box, top_)->icon());
    const QImage subfolderIcon = imageOf(itemFor(box, top_ + "/beta")->icon());
    QVERIFY(!pathIcon.isNull());
    QVERIFY(!currentIcon.isNull());
    QVERIFY(!subfolderIcon.isNull());
    QCOMPARE(imageOf(itemFor(box, "/")->icon()), pathIcon);
    QVERIFY(currentIcon != pathIcon);
    QVERIFY(currentIcon != subfolderIcon);
    QVERIFY(pathIcon != subfolderIcon);
}

void tst_DirectoryListBox::listsRootFolder()
{
    // What the root folder holds depends on the machine, so the test checks properties of each row
    // and no fixed list.
    QVERIFY(::chdir("/") == 0);
    DirectoryListBox box;

    QCOMPARE(box.directory(), QByteArray("/"));
    QVERIFY(box.count() > 1);
    QCOMPARE(rows(box).first(), row(0, QStringLiteral("/"), "/"));
    QCOMPARE(currentPath(box), QByteArray("/"));
    for (int i = 1; i < box.count(); ++i) {
        const QByteArray path = box.item(i)->data(DirectoryListBox::PathRole).toByteArray();
        QCOMPARE(box.item(i)->data(DirectoryListBox::DepthRole).toInt(), 1);
        QCOMPARE(path, "/" + QFile::encodeName(box.item(i)->text()));
        struct stat st {};
        // stat follows links, so a name in the root that links to a folder is accepted as one.
        QVERIFY2(::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode), path.constData());
    }
}

void tst_DirectoryListBox::opensFolder_data()
{
    // The column item is the row acted on and expected the folder reached. They differ for a link.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArrayList>("subfolders");
    QTest::addColumn<bool>("checkSubfolders");

    QTest::addRow("double-click on a subfolder")
        << "double-click" << QByteArray("beta") << QByteArray("beta") << QByteArrayList{"eta", "Zeta"} << true;
    QTest::addRow("Enter on a subfolder")
        << "Enter" << QByteArray("Gamma") << QByteArray("Gamma") << QByteArrayList{} << true;
    QTest::addRow("Return on a hidden subfolder")
        << "Return" << QByteArray(".b") << QByteArray(".b") << QByteArrayList{} << true;
    // Opening link leads to Alpha, so the box has to show the resolved path and not the one
    // through the link.
    QTest::addRow("double-click on a link to a folder")
        << "double-click" << QByteArray("link") << QByteArray("Alpha") << QByteArrayList{"inner"} << true;
    // The parent is the temporary folder itself, and top is the only thing in it.
    QTest::addRow("double-click on the parent")
        << "double-click" << QByteArray("..") << QByteArray("..") << QByteArrayList{"top"} << true;
    // The rows are not compared here, since the subfolders of "/" are not known in advance.
    QTest::addRow("Enter on the root") << "Enter" << QByteArray("/") << QByteArray("/") << QByteArrayList{} << false;
}

void tst_DirectoryListBox::opensFolder()
{
    QFETCH(QString, how);
    QFETCH(QByteArray, item);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArrayList, subfolders);
    QFETCH(bool, checkSubfolders);
    const QByteArray target = at(expected);

    DirectoryListBox box;
    QVERIFY(show(box));
    QSignalSpy spy(&box, &DirectoryListBox::changed);
    // These two are filled while the signal is being sent. They show that a slot connected to
    // changed already finds the new folder, both in the process and in the box.
    QByteArray cwdAtSignal;
    QByteArray directoryAtSignal;
    connect(&box, &DirectoryListBox::changed, &box, [&] {
        cwdAtSignal = support::currentFolder();
        directoryAtSignal = box.directory();
    });

    QListWidgetItem* clicked = itemFor(box, at(item));
    QVERIFY(clicked);
    if (how == QLatin1String("double-click")) {
        doubleClick(box, clicked);
    } else {
        // Making the row current does not open it; the key does. Qt tells Enter on the number pad
        // from Return on the main keys, so both are tried.
        box.setCurrentItem(clicked);
        QTest::keyClick(&box, how == QLatin1String("Enter") ? Qt::Key_Enter : Qt::Key_Return);
    }

    QCOMPARE(spy.count(), 1);
    QCOMPARE(cwdAtSignal, target);
    QCOMPARE(directoryAtSignal, target);
    QCOMPARE(box.directory(), target);
    QCOMPARE(support::currentFolder(), target);
    QCOMPARE(currentPath(box), target);
    if (checkSubfolders)
        QCOMPARE(rows(box), expectedRows(target, subfolders));
    QVERIFY(boxes_.isEmpty());
}

void tst_DirectoryListBox::clickAndArrowsOnlyMoveHighlight_data()
{
    QTest::addColumn<QByteArray>("clicked"); // empty: a key instead
    QTest::addColumn<int>("key");
    QTest::addColumn<QByteArray>("highlighted");

    QTest::addRow("click on a subfolder") << QByteArray("beta") << 0 << QByteArray("beta");
    QTest::addRow("click on the parent") << QByteArray("..") << 0 << QByteArray("..");
    // The highlight starts on top. Below it is .b, the first subfolder, and above it the parent
    // folder. The last row is same.
    QTest::addRow("Down") << QByteArray() << int(Qt::Key_Down) << QByteArray(".b");
    QTest::addRow("Up") << QByteArray() << int(Qt::Key_Up) << QByteArray("..");
    QTest::addRow("Home") << QByteArray() << int(Qt::Key_Home) << QByteArray("/");
    QTest::addRow("End") << QByteArray() << int(Qt::Key_End) << QByteArray("same");
}

void tst_DirectoryListBox::clickAndArrowsOnlyMoveHighlight()
{
    QFETCH(QByteArray, clicked);
    QFETCH(int, key);
    QFETCH(QByteArray, highlighted);

    DirectoryListBox box;
    QVERIFY(show(box));
    const QStringList before = rows(box);
    // The address of the first item is kept as a witness: if the list had been rebuilt, even with
    // equal rows, the item would normally be another object.
    const QListWidgetItem* first = box.item(0);
    QSignalSpy spy(&box, &DirectoryListBox::changed);

    if (clicked.isEmpty()) {
        QTest::keyClick(&box, Qt::Key(key));
    } else {
        QListWidgetItem* item = itemFor(box, at(clicked));
        QVERIFY(item);
        // A single click, in contrast to doubleClick, may move the highlight but not the folder.
        QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, box.visualItemRect(item).center());
    }

    QCOMPARE(currentPath(box), at(highlighted));
    QVERIFY(box.currentItem()->isSelected());
    QCOMPARE(spy.count(), 0);
    QCOMPARE(box.directory(), top_);
    QCOMPARE(support::currentFolder(), top_);
    QCOMPARE(rows(box), before);
    QCOMPARE(box.item(0), first);
}

void tst_DirectoryListBox::openingCurrentFolderChangesNothing_data()
{
    QTest::addColumn<QString>("how");

    QTest::addRow("double-click on the current folder") << "double-click";
    QTest::addRow("Enter on the current folder") << "Enter";
    QTest::addRow("setDirectory with the same path") << "same path";
    QTest::addRow("setDirectory with a trailing slash") << "trailing slash";
    // This path, top/../top, names the same folder in a longer way, so a plain comparison of the
    // text would see a change where there is none.
    QTest::addRow("setDirectory through the parent") << "through parent";
}

void tst_DirectoryListBox::openingCurrentFolderChangesNothing()
{
    QFETCH(QString, how);

    DirectoryListBox box;
    QVERIFY(show(box));
    const QStringList before = rows(box);
    const QListWidgetItem* first = box.item(0);
    QSignalSpy spy(&box, &DirectoryListBox::changed);

    // No row has been chosen yet, so the current item is still the current folder itself.
    if (how == QLatin1String("double-click"))
        doubleClick(box, box.currentItem());
    else if (how == QLatin1String("Enter"))
        QTest::keyClick(&box, Qt::Key_Enter);
    else if (how == QLatin1String("same path"))
        box.setDirectory(top_);
    else if (how == QLatin1String("trailing slash"))
        box.setDirectory(top_ + '/');
    else
        box.setDirectory(top_ + "/../top");

    // Opening the folder already shown is neither an error nor a change: no signal, the same rows
    // and the same items.
    QCOMPARE(spy.count(), 0);
    QCOMPARE(box.directory(), top_);
    QCOMPARE(support::currentFolder(), top_);
    QCOMPARE(rows(box), before);
    QCOMPARE(box.item(0), first);
    QCOMPARE(currentPath(box), top_);
}

void tst_DirectoryListBox::failedOpenShowsErrorAndChangesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QByteArray>("item");
    // The text in the box ends with a full stop, while the message carried by the exception,
    // checked in setDirectoryThrowsAndChangesNothing, has none.
    QTest::addColumn<QString>("text");

    QTest::addRow("double-click on a folder deleted after listing")
        << "double-click" << QByteArray("delta") << QStringLiteral("Datei nicht gefunden.");
    QTest::addRow("Enter on a folder deleted after listing")
        << "Enter" << QByteArray("delta") << QStringLiteral("Datei nicht gefunden.");
    QTest::addRow("double-click on a folder replaced by a file")
        << "double-click" << QByteArray("Gamma") << QStringLiteral("Ungültiger Dateiname.");
    QTest::addRow("double-click on a link whose folder was deleted")
        << "double-click" << QByteArray("link") << QStringLiteral("Datei nicht gefunden.");
}

void tst_DirectoryListBox::failedOpenShowsErrorAndChangesNothing()
{
    QFETCH(QString, how);
    QFETCH(QByteArray, item);
    QFETCH(QString, text);

    DirectoryListBox box;
    QVERIFY(show(box));
    // Taken before the folder is removed. The row of the lost folder must still be there after the
    // error, as a failed open does not read the list again.
    const QStringList before = rows(box);
    const QListWidgetItem* first = box.item(0);
    QSignalSpy spy(&box, &DirectoryListBox::changed);

    // Pull the folder away behind the list's back.
    if (item == "link") {
        // rmdir removes only empty folders, so inner has to go before Alpha. The link itself
        // remains and now points to nothing.
        QVERIFY(::rmdir((top_ + "/Alpha/inner").constData()) == 0);
        QVERIFY(::rmdir((top_ + "/Alpha").constData()) == 0);
    } else {
        QVERIFY(::rmdir(at(item).constData()) == 0);
        // A file takes the place of the folder. The name exists again but cannot be entered, which
        // has to give a different message from a missing folder.
        if (item == "Gamma")
            QVERIFY(makeFile(at(item)));
    }

    QListWidgetItem* target = itemFor(box, at(item));
    QVERIFY(target);
    if (how == QLatin1String("double-click")) {
        doubleClick(box, target);
    } else {
        box.setCurrentItem(target);
        QTest::keyClick(&box, Qt::Key_Enter);
    }

    QCOMPARE(boxes_.size(), 1);
    QCOMPARE(boxes_.first().text, text);
    // The caption is the name of the test program in lower case, so renaming the program means
    // changing this line.
    QCOMPARE(boxes_.first().caption, QStringLiteral("tst_directorylistbox"));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(box.directory(), top_);
    QCOMPARE(support::currentFolder(), top_);
    QCOMPARE(rows(box), before);
    QCOMPARE(box.item(0), first);
    // The click or setCurrentItem had moved the highlight to the lost folder; after the error it
    // must be back on the current one.
    QCOMPARE(currentPath(box), top_);
}

// A folder the user may not enter, on faultfs (root may enter any folder on
// disk): the error box, and the highlight back on the current folder.
void tst_DirectoryListBox::folderWithoutAccess()
{
    QVERIFY(makeDir(root_ + "/source"));
    QVERIFY(makeDir(root_ + "/source/locked"));
    QVERIFY(makeDir(root_ + "/source/open"));
    // The leading slash in /locked is the root of the mount, not of the disk. The rule never runs
    // out, so the folder stays closed however often it is tried.
    FAULTFS_MOUNT_OR_QSKIP(fs, (root_ + "/source").toStdString(), "opendir-error /locked EACCES always\n");
    const QByteArray mount = QByteArray::fromStdString(fs.mountPoint());
    // The box has to start inside the mount, where the locked folder is one of its subfolders.
    QVERIFY(::chdir(mount.constData()) == 0);
    DirectoryListBox box;
    QVERIFY(show(box));
    QSignalSpy spy(&box, &DirectoryListBox::changed);

    box.setCurrentItem(itemFor(box, mount + "/locked"));
    QTest::keyClick(&box, Qt::Key_Return);

    QCOMPARE(boxes_.size(), 1);
    QCOMPARE(boxes_.first().text, QStringLiteral("Dateizugriff verweigert."));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(box.directory(), mount);
    QCOMPARE(currentPath(box), mount);
    // Leaves the mount before fs is destroyed at the end of the function, because a working folder
    // inside a mount keeps it busy.
    QVERIFY(::chdir(top_.constData()) == 0);
}

void tst_DirectoryListBox::setDirectoryThrowsAndChangesNothing_data()
{
    QTest::addColumn<QByteArray>("path");
    // The code is 2 when nothing is found and 3 when the path cannot be used as a folder.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    QTest::addRow("a regular file") << QByteArray("file.xml") << 3 << QStringLiteral("Ungültiger Dateiname");
    QTest::addRow("a link to a file") << QByteArray("filelink") << 3 << QStringLiteral("Ungültiger Dateiname");
    // The system reports "not a directory" for this path and not "no such file", which is why it
    // belongs to code 3.
    QTest::addRow("below a regular file") << QByteArray("file.xml/sub") << 3 << QStringLiteral("Ungültiger Dateiname");
    QTest::addRow("a missing folder") << QByteArray("missing") << 2 << QStringLiteral("Datei nicht gefunden");
    QTest::addRow("a dangling link") << QByteArray("dangling") << 2 << QStringLiteral("Datei nicht gefunden");
    // One byte longer than a file name may be: NAME_MAX is 255 on Linux, so the name has 256. It
    // does not exist either, but the length has to decide the code.
    QTest::addRow("an overlong name") << QByteArray(NAME_MAX + 1, 'x') << 3 << QStringLiteral("Ungültiger Dateiname");
}

void tst_DirectoryListBox::setDirectoryThrowsAndChangesNothing()
{
    QFETCH(QByteArray, path);
    QFETCH(int, code);
    QFETCH(QString, message);

    DirectoryListBox box;
    const QStringList before = rows(box);
    QSignalSpy spy(&box, &DirectoryListBox::changed);

    // The exception is copied out of the catch block so that the checks run after it. If nothing
    // was thrown it stays empty, and the QVERIFY below stops the test before it is read.
    std::optional<platform::EInOutError> error;
    try {
        box.setDirectory(at(path));
    } catch (const platform::EInOutError& e) {
        error = e;
    }

    QVERIFY(error);
    QCOMPARE(error->code(), code);
    QCOMPARE(QString::fromStdString(error->message()), message);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(box.directory(), top_);
    QCOMPARE(support::currentFolder(), top_);
    QCOMPARE(rows(box), before);
}

void tst_DirectoryListBox::folderNameNotValidUtf8()
{
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8. In the inner name 0xe4 announces a
    // longer sequence that does not follow.
    const QByteArray odd = top_ + "/\xff\xfe";
    QVERIFY(makeDir(odd));
    QVERIFY(makeDir(odd + "/in\xe4"));

    DirectoryListBox box;
    QVERIFY(show(box));
    QSignalSpy spy(&box, &DirectoryListBox::changed);
    QListWidgetItem* item = itemFor(box, odd);
    QVERIFY(item);
    // The visible text is the decoded name, in which such bytes may be lost. The folder therefore
    // has to be opened through the path stored with the item, never through its text.
    QCOMPARE(item->text(), QFile::decodeName("\xff\xfe"));

    doubleClick(box, item);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(box.directory(), odd);
    QCOMPARE(support::currentFolder(), odd);
    QCOMPARE(rows(box), expectedRows(odd, {"in\xe4"}));

    doubleClick(box, itemFor(box, odd + "/in\xe4"));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(box.directory(), odd + "/in\xe4");
    QCOMPARE(support::currentFolder(), odd + "/in\xe4");

    // A click on a row above the current folder, so the way back up is tried from a path with two
    // undecodable names.
    doubleClick(box, itemFor(box, top_));
    QCOMPARE(spy.count(), 3);
    QCOMPARE(box.directory(), top_);
}

void tst_DirectoryListBox::setDrive_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("mount");
    QTest::addColumn<QByteArray>("expected");
    // How often changed is sent. Choosing the volume one is already on sends nothing and keeps the
    // folder, so vol/sub stays vol/sub and does not become vol.
    QTest::addColumn<int>("emitted");

    QTest::addRow("the current folder's volume") << QByteArray("top") << QByteArray("/") << QByteArray("top") << 0;
    QTest::addRow("another volume") << QByteArray("top") << QByteArray("vol") << QByteArray("vol") << 1;
    QTest::addRow("the volume already entered")
        << QByteArray("vol/sub") << QByteArray("vol") << QByteArray("vol/sub") << 0;
    QTest::addRow("back to the root volume") << QByteArray("vol/sub") << QByteArray("/") << QByteArray("/") << 1;
}

void tst_DirectoryListBox::setDrive()
{
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, mount);
    QFETCH(QByteArray, expected);
    QFETCH(int, emitted);

    // A second volume for a machine that may have only one mount.
    const QByteArray volume = root_ + "/vol";
    QVERIFY(makeDir(volume));
    QVERIFY(makeDir(volume + "/sub"));
    // Stands in for the lookup of volumes: root_/vol and everything below it belong to vol, all
    // else to "/". The slash in the test matters, since a folder such as root_/volume would
    // otherwise count as part of vol.
    const platform::ScopedRestore volumes(
        widgets::volumeSource(), {{}, [volume](const QByteArray& path) {
                                      return path == volume || path.startsWith(volume + '/') ? volume : QByteArray("/");
                                  }});
    // Relative names start at root_ here, unlike in at(), which starts at top_, because vol lies
    // beside top.
    const auto resolve = [this](const QByteArray& where) {
        return where.startsWith('/') ? where : root_ + '/' + where;
    };
    QVERIFY(::chdir(resolve(start).constData()) == 0);

    DirectoryListBox box;
    QSignalSpy spy(&box, &DirectoryListBox::changed);
    QByteArray cwdAtSignal;
    connect(&box, &DirectoryListBox::changed, &box, [&] { cwdAtSignal = support::currentFolder(); });

    box.setDrive(resolve(mount));

    QCOMPARE(spy.count(), emitted);
    QCOMPARE(box.directory(), resolve(expected));
    QCOMPARE(support::currentFolder(), resolve(expected));
    QCOMPARE(currentPath(box), resolve(expected));
    // Without a signal the slot never ran and cwdAtSignal is still empty, so there is nothing to
    // compare.
    if (emitted)
        QCOMPARE(cwdAtSignal, resolve(expected));
}

void tst_DirectoryListBox::setDriveOnRealVolume()
{
    // The lookup must see through a name that is not valid UTF-8.
    const QByteArray odd = top_ + "/\xff";
    QVERIFY(makeDir(odd));
    QVERIFY(::chdir(odd.constData()) == 0);
    // This test leaves the real lookup in place. Both folders lie in one temporary tree, so the
    // answer for the odd name must equal the one for top_.
    const QByteArray volume = widgets::volumeRootOf(odd);
    QVERIFY(!volume.isEmpty());
    QCOMPARE(volume, widgets::volumeRootOf(top_));

    DirectoryListBox box;
    const QListWidgetItem* first = box.item(0);
    QSignalSpy spy(&box, &DirectoryListBox::changed);
    // The box is already on this volume, so the call has to leave everything alone, down to the
    // item objects.
    box.setDrive(volume);

    QCOMPARE(spy.count(), 0);
    QCOMPARE(box.directory(), odd);
    QCOMPARE(support::currentFolder(), odd);
    QCOMPARE(box.item(0), first);
}

void tst_DirectoryListBox::setDriveToMissingMountThrows()
{
    DirectoryListBox box;
    const QStringList before = rows(box);
    QSignalSpy spy(&box, &DirectoryListBox::changed);

    // The folder was never created, as after a volume has been removed. The error reaches the
    // caller as an exception, and the checks below show that nothing was moved first.
    QVERIFY_THROWS_EXCEPTION(platform::EInOutError, box.setDrive(root_ + "/unplugged"));

    QCOMPARE(spy.count(), 0);
    QCOMPARE(box.directory(), top_);
    QCOMPARE(support::currentFolder(), top_);
    QCOMPARE(rows(box), before);
}

void tst_DirectoryListBox::slotMovingAgainFromChanged()
{
    DirectoryListBox box;
    QVERIFY(show(box));
    QSignalSpy spy(&box, &DirectoryListBox::changed);
    const QByteArray gamma = top_ + "/Gamma";
    const QByteArray beta = top_ + "/beta";
    // The slot opens a second folder while the first signal is still being sent. The condition
    // ends the chain: on the nested signal the box is already in beta.
    connect(&box, &DirectoryListBox::changed, &box, [&] {
        if (box.directory() == gamma)
            box.setDirectory(beta);
    });

    doubleClick(box, itemFor(box, gamma));

    // One signal for Gamma and one for beta. When the nested call returns to the outer one, that
    // must not put back the rows, the highlight or the working folder of Gamma.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(box.directory(), beta);
    QCOMPARE(support::currentFolder(), beta);
    QCOMPARE(rows(box), expectedRows(beta, {"eta", "Zeta"}));
    QCOMPARE(currentPath(box), beta);
    QVERIFY(boxes_.isEmpty());
}

void tst_DirectoryListBox::startsEmptyWhenWorkingDirectoryVanished()
{
    const QByteArray gone = root_ + "/gone";
    QVERIFY(makeDir(gone));
    QVERIFY(::chdir(gone.constData()) == 0);
    // Linux lets a process remove its own working folder; asking for its path fails from then on.
    // The box must start empty and not throw from its constructor.
    QVERIFY(::rmdir(gone.constData()) == 0);

    DirectoryListBox box;
    QCOMPARE(box.directory(), QByteArray());
    QCOMPARE(box.count(), 0);

    QSignalSpy spy(&box, &DirectoryListBox::changed);
    // The empty box has to be usable again once it is given a path. The path is absolute, so it
    // does not depend on the vanished working folder.
    box.setDirectory(top_);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(box.directory(), top_);
    QCOMPARE(support::currentFolder(), top_);
    QCOMPARE(currentPath(box), top_);
}

void tst_DirectoryListBox::rowHeightFollowsFont_data()
{
    QTest::addColumn<int>("pixelSize");

    QTest::addRow("small font") << 11;
    QTest::addRow("large font") << 26;
}

void tst_DirectoryListBox::rowHeightFollowsFont()
{
    QFETCH(int, pixelSize);

    DirectoryListBox box;
    QFont font = box.font();
    font.setPixelSize(pixelSize);
    // Set before the box is shown, so the rows are measured with this font from the start.
    box.setFont(font);
    QVERIFY(show(box));

    // Rows are 16 pixels high for a font height of 13 and grow in proportion, rounded down: a font
    // height of 26 gives 32, and 20 gives 320 / 13 = 24.
    const int expected = 16 * QFontMetrics(font).height() / 13;
    for (int i = 0; i < box.count(); ++i)
        QCOMPARE(box.visualItemRect(box.item(i)).height(), expected);
}

// A keyboard user sees where the focus is: on the highlighted folder, as a
// frame whatever the style draws.
void tst_DirectoryListBox::focusIsVisible()
{
    QWidget window;
    auto* box = new DirectoryListBox(&window);
    // A second widget is needed to take the focus away, so that the box can be compared with and
    // without it.
    auto* other = new QLineEdit(&window);
    box->setGeometry(0, 0, 300, 400);
    other->setGeometry(0, 410, 300, 25);
    window.show();
    window.activateWindow();
    // Keyboard focus shows only in an active window, so the comparison has to wait for that.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    const QRect changed = support::focusDifference(box, other);
    QVERIFY(!changed.isEmpty());
    // visualItemRect is measured in the viewport, which lies inside the frame of the box. The
    // shift turns it into coordinates of the box.
    const QRect current = box->visualItemRect(box->currentItem()).translated(box->viewport()->pos());
    // All that changes with the focus must lie within the highlighted row, so a frame around the
    // whole list would not pass.
    QVERIFY(current.contains(changed));
    // Sets the focus again, as by the Tab key, so that the edge is measured with the box focused.
    box->setFocus(Qt::TabFocusReason);
    // A share of the edge is enough, because a dotted or dashed frame leaves gaps.
    QVERIFY(support::edgeShare(box, current, box->palette().color(QPalette::HighlightedText)) > 0.3);
}

// Creates the application object that widgets need and runs the slots. The moc file included below
// belongs to it, because a Q_OBJECT class defined in a source file needs its generated code in the
// same unit.
QTEST_MAIN(tst_DirectoryListBox)
#include "tst_DirectoryListBox_posix.moc"
