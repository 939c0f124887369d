// The drive selector over the drives of Windows: every drive letter the
// system reports, its text and image, the drive of the current folder.

#include "support/Files.h"
#include "widgets/DriveComboBox.h"
#include "widgets/Drives_win32.h"
#include "widgets/Volumes.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

#include <dbt.h>

using widgets::DriveComboBox;
using widgets::Volume;

class tst_DriveComboBox : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function, and for a table around
    // each row. selectsDriveOfCurrentFolder() moves the current folder; without the restore, later
    // tests would start where it ended.
    void init() { savedCwd_ = support::currentFolder(); }
    void cleanup() { QVERIFY(::SetCurrentDirectoryW(savedCwd_.toStdWString().c_str())); }

    void systemDrivesListed();
    void selectsDriveOfCurrentFolder();
    void changedOnFirstShowOnly();
    void imageForEveryKind_data();
    void imageForEveryKind();
    void followsDriveLetters();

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

    // The rows are written by hand, so a kind added to Volume::Kind needs its own row here.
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

namespace {

// What Windows tells every window when a volume comes or goes, as subst
// does when it defines a drive letter, handed to the native event filters
// as Qt's window procedure hands it on (the offscreen platform has no
// window to send it to).
void announce(WPARAM event, wchar_t letter)
{
    DEV_BROADCAST_VOLUME volume{};
    volume.dbcv_size = sizeof volume;
    volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
    volume.dbcv_unitmask = DWORD{1} << (letter - L'A');
    MSG message{};
    message.message = WM_DEVICECHANGE;
    message.wParam = event;
    message.lParam = reinterpret_cast<LPARAM>(&volume);
    qintptr result = 0;
    QAbstractEventDispatcher::instance()->filterNativeEvent(QByteArrayLiteral("windows_generic_MSG"), &message,
                                                            &result);
}

} // namespace

// A drive letter defined while the box is shown (as subst or mapping a
// network drive makes one): listed once Windows announces a volume, and
// gone again once removed, which here nothing announces: the box looks at
// the letters again when its list opens. The selection stays, changed()
// never fires. The drives are the system's letters (wine gives a letter
// defined so no kind, and the list would leave it out), presented through
// the seam.
void tst_DriveComboBox::followsDriveLetters()
{
    wchar_t letter = 0;
    for (wchar_t l = L'Q'; l <= L'Y' && letter == 0; ++l)
        if ((::GetLogicalDrives() & (DWORD{1} << (l - L'A'))) == 0)
            letter = l;
    QVERIFY(letter != 0);
    const DWORD bit = DWORD{1} << (letter - L'A');
    const wchar_t device[] = {letter, L':', L'\0'};
    const platform::ScopedRestore volumes(
        widgets::volumeSource(),
        {[] {
             QList<Volume> letters;
             const DWORD present = ::GetLogicalDrives();
             for (int i = 0; i < 26; ++i)
                 if ((present & (DWORD{1} << i)) != 0)
                     letters.append({QChar(u'a' + i) + QStringLiteral(":\\"), QString(), Volume::Kind::Fixed});
             return letters;
         },
         {}});
    const QString root = QChar(QChar::fromLatin1(char(letter)).toLower()) + QStringLiteral(":\\");
    QTemporaryDir target;
    QWidget window;
    auto* combo = new DriveComboBox(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString shown = combo->drive();
    QSignalSpy spy(combo, &DriveComboBox::changed);
    QVERIFY(combo->findData(root) < 0);

    if (!::DefineDosDeviceW(0, device, QDir::toNativeSeparators(target.path()).toStdWString().c_str())
        || (::GetLogicalDrives() & bit) == 0)
        QSKIP("no drive letter can be defined here");
    auto defined = qScopeGuard([&device] { ::DefineDosDeviceW(DDD_REMOVE_DEFINITION, device, nullptr); });
    announce(DBT_DEVICEARRIVAL, letter);
    QTRY_VERIFY_WITH_TIMEOUT(combo->findData(root) >= 0, 10000);
    QCOMPARE(combo->itemText(combo->findData(root)), root.left(2));
    QCOMPARE(combo->drive(), shown);

    defined.dismiss();
    QVERIFY(::DefineDosDeviceW(DDD_REMOVE_DEFINITION, device, nullptr));
    QVERIFY((::GetLogicalDrives() & bit) == 0);
    combo->showPopup();
    QTRY_VERIFY_WITH_TIMEOUT(combo->findData(root) < 0, 10000);
    combo->hidePopup();
    QCOMPARE(combo->drive(), shown);
    QCOMPARE(spy.count(), 0);
}

// Widgets need a QApplication, which QTEST_MAIN creates before the tests run. The moc file is
// included after it because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(tst_DriveComboBox)
#include "tst_DriveComboBox_win32.moc"
