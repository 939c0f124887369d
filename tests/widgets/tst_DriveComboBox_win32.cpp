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
    void imageForEveryKind_data();
    void imageForEveryKind();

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

QTEST_MAIN(tst_DriveComboBox)
#include "tst_DriveComboBox_win32.moc"
