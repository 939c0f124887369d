// The folder list over Windows paths: drive roots, backslashes, folder names
// as the system holds them (UTF-16), paths deeper than MAX_PATH, the
// system's error codes, and drive changes.

#include "platform/Folders.h"
#include "platform/InOutError.h"
#include "support/Files.h"
#include "support/FolderListRows.h"
#include "widgets/DirectoryListBox.h"
#include "widgets/ErrorBox.h"
#include "widgets/Volumes.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

#include <optional>

using support::currentPath;
using support::itemFor;
using support::row;
using support::rows;
using support::show;
using widgets::DirectoryListBox;
using widgets::NativeText;

namespace {

// The root of path ("C:\"), then each folder down to path.
QStringList pathRows(const QString& path)
{
    // Depth starts at 0 for the drive root and grows by one per folder, so "C:\a\top" gives rows
    // of depth 0 for "C:\", 1 for "C:\a" and 2 for "C:\a\top". The number of rows is therefore
    // also the depth of the folders directly below path.
    QStringList lines;
    int depth = 0;
    for (const platform::FolderOnPath& folder : platform::foldersDownTo(path.toStdWString()))
        lines << row(depth++, widgets::toNativeText(folder.name), widgets::toNativeText(folder.path));
    return lines;
}

// Opens item by real input events, so the list's own mouse and key handling is exercised. Any
// value of how other than "double-click" means the Return key. The item must belong to box and be
// non-null; callers check that first.
void open(DirectoryListBox& box, QListWidgetItem* item, const QString& how)
{
    if (how == QLatin1String("double-click")) {
        // The click position is in viewport coordinates, so the row has to be scrolled into view
        // before its rectangle is taken. Otherwise the centre could lie outside the viewport and
        // the click would miss.
        box.scrollToItem(item);
        QTest::mouseDClick(box.viewport(), Qt::LeftButton, {}, box.visualItemRect(item).center());
    } else {
        // A key press carries no position; it acts on the current item, which must be set first.
        box.setCurrentItem(item);
        QTest::keyClick(&box, Qt::Key_Return);
    }
}

// The drive root of path as the system spells it ("C:\").
QString rootOf(const QString& path)
{
    // front() relies on foldersDownTo() yielding at least one folder, with the root first.
    return widgets::toNativeText(platform::foldersDownTo(path.toStdWString()).front().path);
}

std::wstring wide(const QString& path)
{
    return path.toStdWString();
}

} // namespace

// Qt Test runs init() before and cleanup() after every test function, and again for each data row,
// so each run gets its own folder tree. A slot ending in _data supplies the rows for the slot of
// the same name without the suffix.
class tst_DirectoryListBox : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsPathCurrentFolderAndSortedSubfolders();
    void listsDriveRoot();
    void opensFolder_data();
    void opensFolder();
    void openingCurrentFolderChangesNothing_data();
    void openingCurrentFolderChangesNothing();
    void failedOpenShowsErrorAndChangesNothing_data();
    void failedOpenShowsErrorAndChangesNothing();
    void folderNamesAsTheSystemHoldsThem();
    void deepFoldersLevelByLevel();
    void setDriveOfCurrentFolderChangesNothing_data();
    void setDriveOfCurrentFolderChangesNothing();
    void setDriveEntersOtherDrive();

private:
    // Valid only once init() has set top_. The name may itself hold backslashes, as in
    // "beta\\inner".
    QString at(const QString& name) const { return top_ + '\\' + name; }

    // The process-wide current folder from before the test, put back by cleanup().
    QString savedCwd_;
    // Optional so that init() can make a new directory for each run and cleanup() can drop it at a
    // chosen moment.
    std::optional<QTemporaryDir> tmp_;
    std::optional<platform::ScopedRestore<widgets::ErrorBoxHook>> boxHook_;
    QString top_; // the folder the list starts in
    // Error texts in the order they came up, filled by the hook and, for direct calls, by the
    // failing-open test itself.
    QStringList boxes_;
};

void tst_DirectoryListBox::init()
{
    // Has to be read before the current folder is moved further down.
    savedCwd_ = support::currentFolder();
    tmp_.emplace();
    QVERIFY(tmp_->isValid());
    // The start folder lies one level below the temporary directory, so its parent also belongs to
    // the test and can be opened as "..".
    top_ = support::nativePath(tmp_->path()) + "\\top";
    QVERIFY(support::makeDir(top_));
    // Mixed case and an underscore make the sort order visible. By plain character codes "_x" (95)
    // would follow "Zeta" (90) and precede "beta" (98); the expected order puts it first and
    // ignores case, as comparing lower-cased names does, since 95 is below 97 for "a".
    for (const char* name : {"Alpha", "beta", "delta", "Gamma", "_x", "Zeta"})
        QVERIFY(support::makeDir(at(name)));
    // A hidden folder is expected in the list like the others.
    QVERIFY(::SetFileAttributesW(wide(at("delta")).c_str(), FILE_ATTRIBUTE_HIDDEN));
    QVERIFY(support::makeDir(at("beta\\inner")));
    // A file beside the folders: it must not get a row, and it serves as a target that exists but
    // cannot be entered.
    QVERIFY(support::writeFile(at("file.xml"), "abc"));
    QVERIFY(support::writeFile(at("beta\\file.xml"), "abc"));
    // The tests build the list without naming a folder, and it starts in the process's current
    // folder, so this must come before any box is constructed.
    QVERIFY(::SetCurrentDirectoryW(wide(top_).c_str()));
    boxes_.clear();
    // The hook keeps error boxes from reaching the user and records their text. It captures this,
    // and cleanup() removes it again.
    boxHook_.emplace(widgets::errorBoxHook(), [this](const QString& text, const QString&) { boxes_ << text; });
}

void tst_DirectoryListBox::cleanup()
{
    // Windows does not delete a folder that is a process's current one, so the process must leave
    // the tree before it is removed.
    QVERIFY(::SetCurrentDirectoryW(wide(savedCwd_).c_str()));
    boxHook_.reset();
    // Removed explicitly so that a leftover fails the test; the path has to be read before tmp_ is
    // reset.
    QVERIFY(support::removeTree(support::nativePath(tmp_->path())));
    tmp_.reset();
}

void tst_DirectoryListBox::listsPathCurrentFolderAndSortedSubfolders()
{
    DirectoryListBox box;
    QVERIFY(show(box));

    QCOMPARE(box.directory(), top_);
    QStringList expected = pathRows(top_);
    // Path rows take depths 0 to size - 1, so the subfolders sit at depth size.
    const int depth = int(expected.size());
    for (const char* name : {"_x", "Alpha", "beta", "delta", "Gamma", "Zeta"})
        expected << row(depth, QString::fromLatin1(name), at(name));
    QCOMPARE(rows(box), expected);
    // Spells out the row format by hand, independent of row(): depth, a space, then the three
    // characters of the root, as in "0 C:\", five in all.
    QCOMPARE(rows(box).first().left(5), QStringLiteral("0 %1").arg(top_.left(3)));
    QCOMPARE(currentPath(box), top_);
    // Qt tracks the current item and the selection separately, so both are checked.
    QVERIFY(box.currentItem()->isSelected());
}

// At a drive's root: "C:\" is the only path row, its subfolders hang below
// it with one backslash each.
void tst_DirectoryListBox::listsDriveRoot()
{
    const QString root = rootOf(top_);
    QVERIFY(::SetCurrentDirectoryW(wide(root).c_str()));
    DirectoryListBox box;

    QCOMPARE(box.directory(), root);
    QVERIFY(root.endsWith(":\\"));
    // Without at least one subfolder the loop below would check nothing.
    QVERIFY(box.count() > 1);
    QCOMPARE(rows(box).first(), row(0, root, root));
    QCOMPARE(currentPath(box), root);
    for (int i = 1; i < box.count(); ++i) {
        const QString path = support::pathOf(box.item(i));
        QCOMPARE(box.item(i)->data(DirectoryListBox::DepthRole).toInt(), 1);
        // The root already ends in a backslash, so "C:\" and "Users" must give "C:\Users"; joining
        // with another separator would fail here.
        QCOMPARE(path, root + box.item(i)->text());
        const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
        // INVALID_FILE_ATTRIBUTES has all bits set and would pass the directory test alone, so it
        // is ruled out first.
        QVERIFY2(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                 qPrintable(path));
    }
}

void tst_DirectoryListBox::opensFolder_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("item"); // below the top folder; "..": its parent; "\\": the root

    QTest::addRow("double-click on a subfolder") << "double-click" << QStringLiteral("beta");
    QTest::addRow("Return on a hidden subfolder") << "Return" << QStringLiteral("delta");
    QTest::addRow("double-click on the parent") << "double-click" << QStringLiteral("..");
    QTest::addRow("Return on the drive's root") << "Return" << QStringLiteral("\\");
}

void tst_DirectoryListBox::opensFolder()
{
    QFETCH(QString, how);
    QFETCH(QString, item);
    // With top_ as "C:\t\top", ".." becomes "C:\t", "\\" becomes "C:\" and "beta" becomes
    // "C:\t\top\beta".
    const QString target = item == ".." ? top_.left(top_.lastIndexOf('\\')) : item == "\\" ? rootOf(top_) : at(item);

    DirectoryListBox box;
    QVERIFY(show(box));
    QSignalSpy spy(&box, &DirectoryListBox::changed);
    QString cwdAtSignal;
    // Records the process's folder while the signal is being delivered: listeners must already
    // find the new folder in place, not just code that runs after the click.
    connect(&box, &DirectoryListBox::changed, &box, [&] { cwdAtSignal = support::currentFolder(); });

    QListWidgetItem* clicked = itemFor(box, target);
    QVERIFY(clicked);
    open(box, clicked, how);

    QCOMPARE(spy.count(), 1);
    QCOMPARE(cwdAtSignal, target);
    QCOMPARE(box.directory(), target);
    QCOMPARE(support::currentFolder(), target);
    QCOMPARE(currentPath(box), target);
    // Only the leading path rows are compared; what lies below the target differs from case to
    // case.
    QCOMPARE(rows(box).mid(0, platform::foldersDownTo(wide(target)).size()), pathRows(target));
    QVERIFY(boxes_.isEmpty());
}

void tst_DirectoryListBox::openingCurrentFolderChangesNothing_data()
{
    QTest::addColumn<QString>("path"); // empty: Return on the current item

    QTest::addRow("Return on the current folder") << QString();
    // This and the following values are appended to top_, giving other spellings of the same
    // folder, such as "C:\t\top\..\top".
    QTest::addRow("with a trailing backslash") << QStringLiteral("\\");
    QTest::addRow("through the parent") << QStringLiteral("\\..\\top");
    QTest::addRow("with forward slashes") << QStringLiteral("/.");
}

void tst_DirectoryListBox::openingCurrentFolderChangesNothing()
{
    QFETCH(QString, path);

    DirectoryListBox box;
    QVERIFY(show(box));
    const QStringList before = rows(box);
    // Comparing the item pointer as well as the texts shows that the list was left alone, since a
    // refilled list could have equal rows made of new items.
    const QListWidgetItem* first = box.item(0);
    QSignalSpy spy(&box, &DirectoryListBox::changed);

    if (path.isEmpty())
        QTest::keyClick(&box, Qt::Key_Return);
    else
        box.setDirectory(top_ + path);

    QCOMPARE(spy.count(), 0);
    QCOMPARE(box.directory(), top_);
    QCOMPARE(support::currentFolder(), top_);
    QCOMPARE(rows(box), before);
    QCOMPARE(box.item(0), first);
}

void tst_DirectoryListBox::failedOpenShowsErrorAndChangesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("path"); // below the top folder
    QTest::addColumn<QString>("text");

    // Texts are compared exactly. A missing last folder and a missing folder further up the path
    // give different messages.
    QTest::addRow("double-click on a folder deleted after listing")
        << "double-click" << QStringLiteral("Gamma") << QStringLiteral("Datei nicht gefunden.");
    QTest::addRow("Return on a folder deleted after listing")
        << "Return" << QStringLiteral("Gamma") << QStringLiteral("Datei nicht gefunden.");
    QTest::addRow("below a missing folder")
        << "call" << QStringLiteral("missing\\sub") << QStringLiteral("Ungültiger Dateiname.");
    QTest::addRow("a file") << "call" << QStringLiteral("file.xml") << QStringLiteral("E/A-Fehler 267.");
    QTest::addRow("a drive letter that is not there")
        << "call" << QStringLiteral("?:\\") << QStringLiteral("Ungültiger Dateiname.");
}

void tst_DirectoryListBox::failedOpenShowsErrorAndChangesNothing()
{
    QFETCH(QString, how);
    QFETCH(QString, path);
    QFETCH(QString, text);

    DirectoryListBox box;
    QVERIFY(show(box));
    const QStringList before = rows(box);
    const QListWidgetItem* first = box.item(0);
    QSignalSpy spy(&box, &DirectoryListBox::changed);

    // A direct call reports failure by throwing, while mouse and keyboard go through the error
    // box. Both routes end in boxes_, so one comparison serves all rows.
    if (how == QLatin1String("call")) {
        // "?:" stands for the last letter the system has no drive for.
        QString target = at(path);
        if (path.startsWith("?:")) {
            // Bit 0 stands for A: and bit 25 for Z:. The search runs down from Z:, so with C: and
            // Z: present bit 25 is set, bit 24 is clear, and the result is 24.
            const DWORD present = ::GetLogicalDrives();
            int free = 25;
            while (free > 0 && (present & (DWORD{1} << free)) != 0)
                --free;
            // Replaces only the question mark: 24 gives "Y", and "?:\" becomes "Y:\".
            target = QChar(u'A' + free) + path.mid(1);
        }
        try {
            box.setDirectory(target);
        } catch (const platform::EInOutError& e) {
            boxes_ << widgets::errorBoxText(QString::fromStdString(e.message()));
        }
    } else {
        QListWidgetItem* target = itemFor(box, at(path));
        QVERIFY(target);
        // Deleted only after the list was filled, so the row still exists while its folder does
        // not. RemoveDirectoryW needs an empty folder, which "Gamma" is.
        QVERIFY(::RemoveDirectoryW(wide(at(path)).c_str()));
        open(box, target, how);
    }

    // Exactly one message is expected; if setDirectory() returned without throwing, boxes_ would
    // be empty and fail here.
    QCOMPARE(boxes_, QStringList{text});
    QCOMPARE(spy.count(), 0);
    QCOMPARE(box.directory(), top_);
    QCOMPARE(support::currentFolder(), top_);
    // Even the row of the deleted folder stays.
    QCOMPARE(rows(box), before);
    QCOMPARE(box.item(0), first);
}

// Names as the system holds them, whether the ANSI code page holds them or
// not: shown as they are, each opening itself, not the twin with the name the
// ANSI calls would have made of it.
void tst_DirectoryListBox::folderNamesAsTheSystemHoldsThem()
{
    // Escapes keep the names independent of the encoding in which the compiler reads the source.
    const QString ansi = QStringLiteral("Gr\u00fc\u00dfe");
    const QString polish = QStringLiteral("\u0141\u00f3d\u017a");
    for (const QString& name : {ansi, polish, QStringLiteral("Lodz")})
        QVERIFY(support::makeDir(at(name)));
    // Only the Polish folder gets a subfolder, so seeing "innen" after opening proves that this
    // folder was entered and not "Lodz".
    QVERIFY(support::makeDir(at(polish + "\\innen")));

    for (const QString& name : {ansi, polish}) {
        DirectoryListBox box;
        QVERIFY(show(box));
        QListWidgetItem* item = itemFor(box, at(name));
        QVERIFY(item);
        QCOMPARE(item->text(), name);

        open(box, item, QStringLiteral("double-click"));
        QCOMPARE(box.directory(), at(name));
        QCOMPARE(support::currentFolder(), at(name));
        // Number of rows expected after the opened folder's own row. For the Polish name the list
        // ends with the folder and then "innen", so the folder is at count - 2; for the other it
        // is the last row.
        const int below = name == polish ? 1 : 0;
        QCOMPARE(box.item(box.count() - 1 - below)->text(), name);
        if (below != 0)
            QCOMPARE(box.item(box.count() - 1)->text(), QStringLiteral("innen"));
        // The next box starts in the current folder, so the process must be back at the top first.
        QVERIFY(::SetCurrentDirectoryW(wide(top_).c_str()));
    }
    QVERIFY(boxes_.isEmpty());
}

// Down to a folder more than 300 characters deep, one double-click per
// level: each level is entered, listed with the path above it and reported
// as the current folder, and a file there is found in the list's folder.
void tst_DirectoryListBox::deepFoldersLevelByLevel()
{
    const std::vector<std::wstring> levels = support::makeDeepFolders(wide(top_), 300);
    QVERIFY(!levels.empty());
    // Makes sure the path really exceeds MAX_PATH (260), or the test would prove nothing about
    // long paths.
    QVERIFY(levels.back().size() > 300);

    DirectoryListBox box;
    QVERIFY(show(box));
    QSignalSpy spy(&box, &DirectoryListBox::changed);
    for (const std::wstring& level : levels) {
        const QString target = QString::fromStdWString(level);
        QListWidgetItem* item = itemFor(box, target);
        QVERIFY2(item, qPrintable(target));
        open(box, item, QStringLiteral("double-click"));
        QCOMPARE(box.directory(), target);
        QCOMPARE(support::currentFolder(), target);
        QCOMPARE(currentPath(box), target);
        const QStringList above = pathRows(target);
        QCOMPARE(rows(box).mid(0, above.size()), above);
        // Each level holds just the next one, so one row follows the path rows, and none at the
        // deepest level.
        QCOMPARE(box.count(), above.size() + (level == levels.back() ? 0 : 1));
    }
    // One signal per level. This is checked before going back up, which is a further change of
    // folder.
    QCOMPARE(spy.count(), qsizetype(levels.size()));
    QVERIFY(boxes_.isEmpty());

    // And up again to the top folder, which the process holds once more.
    QListWidgetItem* top = itemFor(box, top_);
    QVERIFY(top);
    // A folder in the path above can be opened directly, however many levels up it is.
    open(box, top, QStringLiteral("Return"));
    QCOMPARE(box.directory(), top_);
    QCOMPARE(support::currentFolder(), top_);
}

void tst_DirectoryListBox::setDriveOfCurrentFolderChangesNothing_data()
{
    QTest::addColumn<bool>("upperCase");

    QTest::addRow("as the drive selector names it") << false;
    QTest::addRow("in upper case") << true;
}

// The drive the current folder is on: nothing moves, not even to the root.
void tst_DirectoryListBox::setDriveOfCurrentFolderChangesNothing()
{
    QFETCH(bool, upperCase);

    DirectoryListBox box;
    const QListWidgetItem* first = box.item(0);
    QSignalSpy spy(&box, &DirectoryListBox::changed);
    const QString drive = widgets::volumeRootOf(top_);
    // The drive root is spelt in lower case here, "c:\" against the "C:\" of the path rows, so
    // setDrive() must recognise the current drive regardless of case.
    QCOMPARE(drive, rootOf(top_).toLower());

    box.setDrive(upperCase ? drive.toUpper() : drive);

    QCOMPARE(spy.count(), 0);
    QCOMPARE(box.directory(), top_);
    QCOMPARE(support::currentFolder(), top_);
    QCOMPARE(box.item(0), first);
}

// Another drive: the folder the system resolves for the bare "x:".
void tst_DirectoryListBox::setDriveEntersOtherDrive()
{
    const QString home = widgets::volumeRootOf(top_);
    QString other;
    for (const widgets::Volume& volume : widgets::mountedVolumes()) {
        // The plain comparison relies on both sides coming in the same spelling. There is no
        // break, so the last matching volume is used.
        if (volume.rootPath != home && volume.kind == widgets::Volume::Kind::Fixed)
            other = volume.rootPath;
    }
    if (other.isEmpty())
        QSKIP("a second fixed drive is needed");
    wchar_t resolved[MAX_PATH + 1] = {};
    // Takes only the letter, turning "d:\" into "d:". With the backslash the name would mean the
    // root; without it Windows resolves it to the current folder on that drive.
    const wchar_t bare[] = {wchar_t(other.at(0).unicode()), L':', L'\0'};
    QVERIFY(::GetFullPathNameW(bare, MAX_PATH + 1, resolved, nullptr) > 0);
    // Spelt as a current folder: a separator at the end only at the root.
    QString expected = QString::fromWCharArray(resolved);
    // "D:\" has three characters and keeps its separator, while "D:\work\" is cut to "D:\work".
    if (expected.size() > 3 && expected.endsWith('\\'))
        expected.chop(1);

    DirectoryListBox box;
    QSignalSpy spy(&box, &DirectoryListBox::changed);
    box.setDrive(other);

    // A change of drive is reported once, like any other change of folder.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(box.directory(), expected);
    QCOMPARE(support::currentFolder(), expected);
    QCOMPARE(widgets::volumeRootOf(box.directory()), other);
    QCOMPARE(currentPath(box), expected);
}

// Supplies main() with the application object that widgets need. The .moc file is included because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_DirectoryListBox)
#include "tst_DirectoryListBox_win32.moc"
