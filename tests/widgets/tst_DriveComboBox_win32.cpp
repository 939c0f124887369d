// The drive selector over the drives of Windows: every drive letter the
// system reports, its text and image, the drive of the current folder.

#include "support/Files.h"
#include "widgets/DriveComboBox.h"
#include "widgets/Drives_win32.h"
#include "widgets/Volumes.h"

#include <QSignalSpy>
#include <QTest>

#include <windows.h>

using widgets::DriveComboBox;
using widgets::Volume;

class tst_DriveComboBox : public QObject {
    Q_OBJECT

private slots:
    void init() { savedCwd_ = support::currentFolder(); }
    void cleanup() { QVERIFY(::SetCurrentDirectoryW(savedCwd_.toStdWString().c_str())); }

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
    QString savedCwd_;
};

// In letter order, each as "x:" and a backslash, with the drive list's text.
void tst_DriveComboBox::systemDrivesListed()
{
    DriveComboBox combo;

    QStringList roots;
    QStringList texts;
    for (const widgets::win32::Drive& drive : widgets::win32::logicalDrives()) {
        roots << QChar::fromLatin1(drive.letter) + QStringLiteral(":\\");
        texts << QString::fromStdWString(drive.text);
    }
    QVERIFY(!roots.isEmpty());
    QCOMPARE(combo.count(), roots.size());
    for (int i = 0; i < combo.count(); ++i) {
        QCOMPARE(combo.itemData(i).toString(), roots.at(i));
        QCOMPARE(combo.itemText(i), texts.at(i));
        QVERIFY(!combo.itemIcon(i).isNull());
    }
    QVERIFY(!combo.isEditable());
}

void tst_DriveComboBox::selectsDriveOfCurrentFolder()
{
    for (const Volume& volume : widgets::mountedVolumes()) {
        if (volume.kind != Volume::Kind::Fixed || !::SetCurrentDirectoryW(volume.rootPath.toStdWString().c_str()))
            continue;
        DriveComboBox combo;
        QCOMPARE(combo.drive(), volume.rootPath);
        QCOMPARE(combo.currentText().left(2), volume.rootPath.left(2));
    }
}

void tst_DriveComboBox::changedOnFirstShowOnly()
{
    QWidget window;
    auto* combo = new DriveComboBox(&window);
    QSignalSpy spy(combo, &DriveComboBox::changed);
    QString driveAtSignal;
    connect(combo, &DriveComboBox::changed, combo, [&] { driveAtSignal = combo->drive(); });
    QCOMPARE(spy.count(), 0);

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(driveAtSignal, widgets::volumeRootOf(support::currentFolder()));

    window.hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(spy.count(), 1);
}

void tst_DriveComboBox::text_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("share");
    QTest::addColumn<QString>("text");

    const auto k = [](Volume::Kind kind) { return int(kind); };
    QTest::addRow("fixed with label") << QStringLiteral("c:\\") << k(Volume::Kind::Fixed) << QStringLiteral("SYSTEM")
                                      << QString() << QStringLiteral("c: [system]");
    QTest::addRow("fixed without label") << QStringLiteral("d:\\") << k(Volume::Kind::Fixed) << QString() << QString()
                                         << QStringLiteral("d:");
    QTest::addRow("label with umlaut") << QStringLiteral("e:\\") << k(Volume::Kind::Fixed) << QStringLiteral("GRÖSSE")
                                       << QString() << QStringLiteral("e: [grösse]");
    QTest::addRow("label no code page holds")
        << QStringLiteral("g:\\") << k(Volume::Kind::Fixed) << QStringLiteral("\u0141\u00d3D\u0179 \u03a9") << QString()
        << QStringLiteral("g: [\u0142\u00f3d\u017a \u03c9]");
    QTest::addRow("removable: no label asked") << QStringLiteral("a:\\") << k(Volume::Kind::Removable)
                                               << QStringLiteral("STICK") << QString() << QStringLiteral("a:");
    QTest::addRow("network drive by its share")
        << QStringLiteral("x:\\") << k(Volume::Kind::Network) << QStringLiteral("Daten")
        << QStringLiteral("\\\\SERVER\\Share") << QStringLiteral("x: \\\\server\\share");
    QTest::addRow("network drive without share") << QStringLiteral("y:\\") << k(Volume::Kind::Network)
                                                 << QStringLiteral("Netz") << QString() << QStringLiteral("y: [netz]");
    QTest::addRow("CD") << QStringLiteral("f:\\") << k(Volume::Kind::Optical) << QStringLiteral("CD_ROM") << QString()
                        << QStringLiteral("f: [cd_rom]");
    QTest::addRow("RAM disk") << QStringLiteral("r:\\") << k(Volume::Kind::Ram) << QString() << QString()
                              << QStringLiteral("r:");
}

void tst_DriveComboBox::text()
{
    QFETCH(QString, root);
    QFETCH(int, kind);
    QFETCH(QString, label);
    QFETCH(QString, share);
    QFETCH(QString, text);

    QCOMPARE(widgets::volumeText({root, label, Volume::Kind(kind), share}), text);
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
    const platform::ScopedRestore volumes(widgets::volumeSource(),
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
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("root");

    QTest::addRow("folder") << QStringLiteral("C:\\Daten\\xml") << QStringLiteral("c:\\");
    QTest::addRow("drive root") << QStringLiteral("Z:\\") << QStringLiteral("z:\\");
    QTest::addRow("lower case") << QStringLiteral("d:\\a") << QStringLiteral("d:\\");
    QTest::addRow("share") << QStringLiteral("\\\\server\\share\\a") << QString();
    QTest::addRow("none") << QString() << QString();
}

void tst_DriveComboBox::rootOfPath()
{
    QFETCH(QString, path);
    QFETCH(QString, root);

    QCOMPARE(widgets::volumeRootOf(path), root);
}

// The current drive resolves to the current folder itself.
void tst_DriveComboBox::entryFolderOfCurrentDrive()
{
    const QString cwd = support::currentFolder();
    QCOMPARE(widgets::volumeEntryFolder(widgets::volumeRootOf(cwd)), cwd);
}

QTEST_MAIN(tst_DriveComboBox)
#include "tst_DriveComboBox_win32.moc"
