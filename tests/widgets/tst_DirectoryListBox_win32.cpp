// The folder list over Windows paths: drive roots, backslashes, folder names
// in the ANSI code page, the system's error codes, and drive changes.

#include "platform/core/Folders.h"
#include "platform/core/InOutError.h"
#include "platform/widgets/DirectoryListBox.h"
#include "platform/widgets/ErrorBox.h"
#include "platform/widgets/Volumes.h"
#include "support/Files.h"
#include "support/FolderListRows.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

#include <optional>

using platform::DirectoryListBox;
using support::currentPath;
using support::itemFor;
using support::row;
using support::rows;
using support::show;

namespace {

// The root of path ("C:\"), then each folder down to path.
QStringList pathRows(const QByteArray& path)
{
    QStringList lines;
    int depth = 0;
    for (const platform::FolderOnPath& folder : platform::foldersDownTo(path.toStdString()))
        lines << row(depth++, QString::fromLocal8Bit(QByteArray::fromStdString(folder.name)),
                     QByteArray::fromStdString(folder.path));
    return lines;
}

void open(DirectoryListBox& box, QListWidgetItem* item, const QString& how)
{
    if (how == QLatin1String("double-click")) {
        box.scrollToItem(item);
        QTest::mouseDClick(box.viewport(), Qt::LeftButton, {}, box.visualItemRect(item).center());
    } else {
        box.setCurrentItem(item);
        QTest::keyClick(&box, Qt::Key_Return);
    }
}

// The drive root of path as the system spells it ("C:\").
QByteArray rootOf(const QByteArray& path)
{
    return QByteArray::fromStdString(platform::foldersDownTo(path.toStdString()).front().path);
}

} // namespace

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
    void folderNameInAnsiCodePage();
    void setDriveOfCurrentFolderChangesNothing_data();
    void setDriveOfCurrentFolderChangesNothing();
    void setDriveEntersOtherDrive();

private:
    QByteArray at(const QByteArray& name) const { return top_ + '\\' + name; }

    QByteArray savedCwd_;
    std::optional<QTemporaryDir> tmp_;
    std::optional<platform::ScopedRestore<platform::ErrorBoxHook>> boxHook_;
    QByteArray top_; // the folder the list starts in
    QStringList boxes_;
};

void tst_DirectoryListBox::init()
{
    savedCwd_ = support::currentFolder();
    tmp_.emplace();
    QVERIFY(tmp_->isValid());
    top_ = support::nativePath(tmp_->path()) + "\\top";
    QVERIFY(support::makeDir(top_));
    for (const char* name : {"Alpha", "beta", "delta", "Gamma", "_x", "Zeta"})
        QVERIFY(support::makeDir(at(name)));
    QVERIFY(::SetFileAttributesA(at("delta").constData(), FILE_ATTRIBUTE_HIDDEN));
    QVERIFY(support::makeDir(at("beta\\inner")));
    QVERIFY(support::writeFile(at("file.xml"), "abc"));
    QVERIFY(support::writeFile(at("beta\\file.xml"), "abc"));
    QVERIFY(::SetCurrentDirectoryA(top_.constData()));
    boxes_.clear();
    boxHook_.emplace(platform::errorBoxHook(), [this](const QString& text, const QString&) { boxes_ << text; });
}

void tst_DirectoryListBox::cleanup()
{
    QVERIFY(::SetCurrentDirectoryA(savedCwd_.constData()));
    boxHook_.reset();
    QVERIFY(support::removeTree(support::nativePath(tmp_->path())));
    tmp_.reset();
}

void tst_DirectoryListBox::listsPathCurrentFolderAndSortedSubfolders()
{
    DirectoryListBox box;
    QVERIFY(show(box));

    QCOMPARE(box.directory(), top_);
    QStringList expected = pathRows(top_);
    const int depth = int(expected.size());
    for (const char* name : {"_x", "Alpha", "beta", "delta", "Gamma", "Zeta"})
        expected << row(depth, QString::fromLatin1(name), at(name));
    QCOMPARE(rows(box), expected);
    QCOMPARE(rows(box).first().left(5), QStringLiteral("0 %1").arg(QString::fromLatin1(top_.left(3))));
    QCOMPARE(currentPath(box), top_);
    QVERIFY(box.currentItem()->isSelected());
}

// At a drive's root: "C:\" is the only path row, its subfolders hang below
// it with one backslash each.
void tst_DirectoryListBox::listsDriveRoot()
{
    const QByteArray root = rootOf(top_);
    QVERIFY(::SetCurrentDirectoryA(root.constData()));
    DirectoryListBox box;

    QCOMPARE(box.directory(), root);
    QVERIFY(root.endsWith(":\\"));
    QVERIFY(box.count() > 1);
    QCOMPARE(rows(box).first(), row(0, QString::fromLatin1(root), root));
    QCOMPARE(currentPath(box), root);
    for (int i = 1; i < box.count(); ++i) {
        const QByteArray path = box.item(i)->data(DirectoryListBox::PathRole).toByteArray();
        QCOMPARE(box.item(i)->data(DirectoryListBox::DepthRole).toInt(), 1);
        QCOMPARE(path, root + box.item(i)->text().toLocal8Bit());
        const DWORD attributes = ::GetFileAttributesA(path.constData());
        QVERIFY2(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                 path.constData());
    }
}

void tst_DirectoryListBox::opensFolder_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QByteArray>("item"); // below the top folder; "..": its parent; "\\": the root

    QTest::addRow("double-click on a subfolder") << "double-click" << QByteArray("beta");
    QTest::addRow("Return on a hidden subfolder") << "Return" << QByteArray("delta");
    QTest::addRow("double-click on the parent") << "double-click" << QByteArray("..");
    QTest::addRow("Return on the drive's root") << "Return" << QByteArray("\\");
}

void tst_DirectoryListBox::opensFolder()
{
    QFETCH(QString, how);
    QFETCH(QByteArray, item);
    const QByteArray target = item == ".." ? top_.left(top_.lastIndexOf('\\')) : item == "\\" ? rootOf(top_) : at(item);

    DirectoryListBox box;
    QVERIFY(show(box));
    QSignalSpy spy(&box, &DirectoryListBox::changed);
    QByteArray cwdAtSignal;
    connect(&box, &DirectoryListBox::changed, &box, [&] { cwdAtSignal = support::currentFolder(); });

    QListWidgetItem* clicked = itemFor(box, target);
    QVERIFY(clicked);
    open(box, clicked, how);

    QCOMPARE(spy.count(), 1);
    QCOMPARE(cwdAtSignal, target);
    QCOMPARE(box.directory(), target);
    QCOMPARE(support::currentFolder(), target);
    QCOMPARE(currentPath(box), target);
    QCOMPARE(rows(box).mid(0, platform::foldersDownTo(target.toStdString()).size()), pathRows(target));
    QVERIFY(boxes_.isEmpty());
}

void tst_DirectoryListBox::openingCurrentFolderChangesNothing_data()
{
    QTest::addColumn<QByteArray>("path"); // empty: Return on the current item

    QTest::addRow("Return on the current folder") << QByteArray();
    QTest::addRow("with a trailing backslash") << QByteArray("\\");
    QTest::addRow("through the parent") << QByteArray("\\..\\top");
    QTest::addRow("with forward slashes") << QByteArray("/.");
}

void tst_DirectoryListBox::openingCurrentFolderChangesNothing()
{
    QFETCH(QByteArray, path);

    DirectoryListBox box;
    QVERIFY(show(box));
    const QStringList before = rows(box);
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
    QTest::addColumn<QByteArray>("path"); // below the top folder
    QTest::addColumn<QString>("text");

    QTest::addRow("double-click on a folder deleted after listing")
        << "double-click" << QByteArray("Gamma") << QStringLiteral("Datei nicht gefunden.");
    QTest::addRow("Return on a folder deleted after listing")
        << "Return" << QByteArray("Gamma") << QStringLiteral("Datei nicht gefunden.");
    QTest::addRow("below a missing folder")
        << "call" << QByteArray("missing\\sub") << QStringLiteral("Ungültiger Dateiname.");
    QTest::addRow("a file") << "call" << QByteArray("file.xml") << QStringLiteral("E/A-Fehler 267.");
    QTest::addRow("a drive letter that is not there")
        << "call" << QByteArray("?:\\") << QStringLiteral("Ungültiger Dateiname.");
}

void tst_DirectoryListBox::failedOpenShowsErrorAndChangesNothing()
{
    QFETCH(QString, how);
    QFETCH(QByteArray, path);
    QFETCH(QString, text);

    DirectoryListBox box;
    QVERIFY(show(box));
    const QStringList before = rows(box);
    const QListWidgetItem* first = box.item(0);
    QSignalSpy spy(&box, &DirectoryListBox::changed);

    if (how == QLatin1String("call")) {
        // "?:" stands for the last letter the system has no drive for.
        QByteArray target = at(path);
        if (path.startsWith("?:")) {
            const DWORD present = ::GetLogicalDrives();
            int free = 25;
            while (free > 0 && (present & (DWORD{1} << free)) != 0)
                --free;
            target = char('A' + free) + path.mid(1);
        }
        try {
            box.setDirectory(target);
        } catch (const platform::EInOutError& e) {
            boxes_ << platform::errorBoxText(QString::fromStdString(e.message()));
        }
    } else {
        QListWidgetItem* target = itemFor(box, at(path));
        QVERIFY(target);
        QVERIFY(::RemoveDirectoryA(at(path).constData()));
        open(box, target, how);
    }

    QCOMPARE(boxes_, QStringList{text});
    QCOMPARE(spy.count(), 0);
    QCOMPARE(box.directory(), top_);
    QCOMPARE(support::currentFolder(), top_);
    QCOMPARE(rows(box), before);
    QCOMPARE(box.item(0), first);
}

// Names are the ANSI code page's bytes: shown decoded, kept as they are.
void tst_DirectoryListBox::folderNameInAnsiCodePage()
{
    const QByteArray name("Gr\xfc\xdf"
                          "e");
    QVERIFY(support::makeDir(at(name)));

    DirectoryListBox box;
    QVERIFY(show(box));
    QListWidgetItem* item = itemFor(box, at(name));
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("Grüße"));

    open(box, item, QStringLiteral("double-click"));
    QCOMPARE(box.directory(), at(name));
    QCOMPARE(support::currentFolder(), at(name));
    QCOMPARE(box.item(box.count() - 1)->text(), QStringLiteral("Grüße"));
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
    const QByteArray drive = platform::volumeRootOf(top_);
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
    const QByteArray home = platform::volumeRootOf(top_);
    QByteArray other;
    for (const platform::Volume& volume : platform::mountedVolumes()) {
        if (volume.rootPath != home && volume.kind == platform::Volume::Kind::Fixed)
            other = volume.rootPath;
    }
    if (other.isEmpty())
        QSKIP("a second fixed drive is needed");
    char resolved[MAX_PATH + 1] = {};
    const char bare[] = {other.at(0), ':', '\0'};
    QVERIFY(::GetFullPathNameA(bare, sizeof resolved, resolved, nullptr) > 0);
    // Spelt as a current folder: a separator at the end only at the root.
    QByteArray expected(resolved);
    if (expected.size() > 3 && expected.endsWith('\\'))
        expected.chop(1);

    DirectoryListBox box;
    QSignalSpy spy(&box, &DirectoryListBox::changed);
    box.setDrive(other);

    QCOMPARE(spy.count(), 1);
    QCOMPARE(box.directory(), expected);
    QCOMPARE(support::currentFolder(), expected);
    QCOMPARE(platform::volumeRootOf(box.directory()), other);
    QCOMPARE(currentPath(box), expected);
}

QTEST_MAIN(tst_DirectoryListBox)
#include "tst_DirectoryListBox_win32.moc"
