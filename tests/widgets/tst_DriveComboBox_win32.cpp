// The drive selector over the drives of Windows: every drive letter the
// system reports, its text and image, the drive of the current folder.

#include "platform/widgets/DriveComboBox.h"
#include "platform/widgets/Drives_win32.h"
#include "platform/widgets/Volumes.h"
#include "support/Files.h"

#include <QSignalSpy>
#include <QTest>

#include <windows.h>

using platform::DriveComboBox;
using platform::Volume;

class tst_DriveComboBox : public QObject {
    Q_OBJECT

private slots:
    void init() { savedCwd_ = support::currentFolder(); }
    void cleanup() { QVERIFY(::SetCurrentDirectoryA(savedCwd_.constData())); }

    void systemDrivesListed();
    void selectsDriveOfCurrentFolder();
    void changedOnFirstShowOnly();
    void text_data();
    void text();
    void imageForEveryKind_data();
    void imageForEveryKind();
    void rootOfPath_data();
    void rootOfPath();
    void entryFolderOfCurrentDrive();

private:
    QByteArray savedCwd_;
};

// In letter order, each as "x:" and a backslash, with the drive list's text.
void tst_DriveComboBox::systemDrivesListed()
{
    DriveComboBox combo;

    QByteArrayList roots;
    QStringList texts;
    for (const platform::win32::Drive& drive : platform::win32::logicalDrives()) {
        roots << QByteArray(1, drive.letter) + ":\\";
        texts << QString::fromLocal8Bit(QByteArray::fromStdString(drive.text));
    }
    QVERIFY(!roots.isEmpty());
    QCOMPARE(combo.count(), roots.size());
    for (int i = 0; i < combo.count(); ++i) {
        QCOMPARE(combo.itemData(i).toByteArray(), roots.at(i));
        QCOMPARE(combo.itemText(i), texts.at(i));
        QVERIFY(!combo.itemIcon(i).isNull());
    }
    QVERIFY(!combo.isEditable());
}

void tst_DriveComboBox::selectsDriveOfCurrentFolder()
{
    for (const Volume& volume : platform::mountedVolumes()) {
        if (volume.kind != Volume::Kind::Fixed || !::SetCurrentDirectoryA(volume.rootPath.constData()))
            continue;
        DriveComboBox combo;
        QCOMPARE(combo.drive(), volume.rootPath);
        QCOMPARE(combo.currentText().left(2), QString::fromLatin1(volume.rootPath.left(2)));
    }
}

void tst_DriveComboBox::changedOnFirstShowOnly()
{
    QWidget window;
    auto* combo = new DriveComboBox(&window);
    QSignalSpy spy(combo, &DriveComboBox::changed);
    QByteArray driveAtSignal;
    connect(combo, &DriveComboBox::changed, combo, [&] { driveAtSignal = combo->drive(); });
    QCOMPARE(spy.count(), 0);

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(driveAtSignal, platform::volumeRootOf(support::currentFolder()));

    window.hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(spy.count(), 1);
}

void tst_DriveComboBox::text_data()
{
    QTest::addColumn<QByteArray>("root");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QByteArray>("share");
    QTest::addColumn<QString>("text");

    const auto k = [](Volume::Kind kind) { return int(kind); };
    QTest::addRow("fixed with label") << QByteArray("c:\\") << k(Volume::Kind::Fixed) << QStringLiteral("SYSTEM")
                                      << QByteArray() << QStringLiteral("c: [system]");
    QTest::addRow("fixed without label") << QByteArray("d:\\") << k(Volume::Kind::Fixed) << QString() << QByteArray()
                                         << QStringLiteral("d:");
    QTest::addRow("label with umlaut") << QByteArray("e:\\") << k(Volume::Kind::Fixed) << QStringLiteral("GRÖSSE")
                                       << QByteArray() << QStringLiteral("e: [grösse]");
    QTest::addRow("removable: no label asked") << QByteArray("a:\\") << k(Volume::Kind::Removable)
                                               << QStringLiteral("STICK") << QByteArray() << QStringLiteral("a:");
    QTest::addRow("network drive by its share")
        << QByteArray("x:\\") << k(Volume::Kind::Network) << QStringLiteral("Daten") << QByteArray("\\\\SERVER\\Share")
        << QStringLiteral("x: \\\\server\\share");
    QTest::addRow("network drive without share")
        << QByteArray("y:\\") << k(Volume::Kind::Network) << QStringLiteral("Netz") << QByteArray()
        << QStringLiteral("y: [netz]");
    QTest::addRow("CD") << QByteArray("f:\\") << k(Volume::Kind::Optical) << QStringLiteral("CD_ROM") << QByteArray()
                        << QStringLiteral("f: [cd_rom]");
    QTest::addRow("RAM disk") << QByteArray("r:\\") << k(Volume::Kind::Ram) << QString() << QByteArray()
                              << QStringLiteral("r:");
}

void tst_DriveComboBox::text()
{
    QFETCH(QByteArray, root);
    QFETCH(int, kind);
    QFETCH(QString, label);
    QFETCH(QByteArray, share);
    QFETCH(QString, text);

    QCOMPARE(platform::volumeText({root, label, Volume::Kind(kind), share}), text);
}

void tst_DriveComboBox::imageForEveryKind_data()
{
    QTest::addColumn<int>("kind");

    QTest::addRow("fixed") << int(Volume::Kind::Fixed);
    QTest::addRow("removable") << int(Volume::Kind::Removable);
    QTest::addRow("network") << int(Volume::Kind::Network);
    QTest::addRow("CD") << int(Volume::Kind::Optical);
    QTest::addRow("RAM") << int(Volume::Kind::Ram);
}

void tst_DriveComboBox::imageForEveryKind()
{
    QFETCH(int, kind);
    const platform::ScopedRestore volumes(platform::volumeSource(),
                                          {[kind] {
                                               return QList<Volume>{{"q:\\", QString(), Volume::Kind(kind), {}}};
                                           },
                                           {}});

    DriveComboBox combo;

    QCOMPARE(combo.count(), 1);
    QCOMPARE(combo.itemText(0), QStringLiteral("q:"));
    QVERIFY(!combo.itemIcon(0).pixmap(16).isNull());
}

void tst_DriveComboBox::rootOfPath_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("root");

    QTest::addRow("folder") << QByteArray("C:\\Daten\\xml") << QByteArray("c:\\");
    QTest::addRow("drive root") << QByteArray("Z:\\") << QByteArray("z:\\");
    QTest::addRow("lower case") << QByteArray("d:\\a") << QByteArray("d:\\");
    QTest::addRow("share") << QByteArray("\\\\server\\share\\a") << QByteArray();
    QTest::addRow("none") << QByteArray() << QByteArray();
}

void tst_DriveComboBox::rootOfPath()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, root);

    QCOMPARE(platform::volumeRootOf(path), root);
}

// The current drive resolves to the current folder itself.
void tst_DriveComboBox::entryFolderOfCurrentDrive()
{
    const QByteArray cwd = support::currentFolder();
    QCOMPARE(platform::volumeEntryFolder(platform::volumeRootOf(cwd)), cwd);
}

QTEST_MAIN(tst_DriveComboBox)
#include "tst_DriveComboBox_win32.moc"
