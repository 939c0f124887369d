// Starting, superseding and stopping runs. Every case is driven by queued
// events that run inside a run's pass of pending messages, as a user's
// keystrokes and clicks would.

#include "platform/TextFile.h"
#include "support/CallsOverride.h"
#include "support/WindowFixtures.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <functional>

using namespace support;

namespace {

// Files a run that gave up may still open, with opens slowed down as the
// tests here do: the one each of its workers had begun when the test looked,
// and one more begun before the run was told.
qsizetype inFlight()
{
    return 2 * qsizetype(search::SearchAhead::workers());
}

constexpr int kSlowOpenMs = 3;

// A folder of n files that all hold "abc" (and "abcd" in the first).
void fill(Session& s, int n)
{
    for (int i = 0; i < n; ++i)
        s.file("f" + widgets::NativeText::number(i) + ".xml", i == 0 ? "abcd\n" : "abc\n");
}

// Every write to the status bar, in order.
struct PanelLog {
    QList<QPair<int, QString>> writes;
    explicit PanelLog(TForm1& form)
    {
        QObject::connect(form.StatusBar1, &widgets::StatusBar::panelTextChanged,
                         [this](int p, const QString& t) { writes << qMakePair(p, t); });
    }
};

} // namespace

class tst_SearchControl : public QObject {
    Q_OBJECT
private slots:
    // A pass after every file, however fast the workers deliver them: the
    // cases step through a run file by file.
    void initTestCase() { MessagePasses::minNanosecondsBetweenPasses() = 0; }
    void init() { StopRequested = SearchFinished = SearchRunning = false; }

    void changeDuringRun();
    void folderChangeDuringRun();
    void cancelDuringRun();
    void cancelAfterLastFile();
    void cancelThenChangeInOnePass();
    void cancelWhileIdle();
    void cancelAfterEmptyRun();
    void ioErrorInNestedRun();
    void burstOfChanges();
    void cancelInsideHugeFile();
    void changeInsideHugeFile();
    void escapeCancels_data();
    void escapeCancels();
    void closeDuringRun();
};

// Only the newest run's result shows, and nothing is written after it.
void tst_SearchControl::changeDuringRun()
{
    Session s;
    fill(s, 5);
    TForm1& form = s.start();
    PanelLog log(form);
    OpenRecorder opens(kSlowOpenMs);

    qsizetype openedBefore = -1;
    queue([&] {
        openedBefore = opens.opened().size();
        QTest::keyClicks(form.Edit1, "d");
    });
    QElapsedTimer outer;
    outer.start();
    form.Edit1->setText(QStringLiteral("abc"));
    // The older run's pass returns once the newer run ends, not when some
    // other event happens to come (none comes here; on Windows that took
    // 30 s).
    QVERIFY2(outer.elapsed() < 10000, qPrintable(QString::number(outer.elapsed())));

    QCOMPARE(rows(form), QList<widgets::NativeText>{"f0.xml"});
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
    QCOMPARE(panel(form, 2), count(1));
    QCOMPARE(log.writes.last(), qMakePair(2, count(1)));
    QCOMPARE(log.writes[log.writes.size() - 2], qMakePair(1, QStringLiteral("Suche abgeschlossen")));
    // The older run may have opened its files ahead; once the change was
    // taken, the newer run opened its five, the older at most what its
    // workers had begun.
    waitForWorkers();
    const qsizetype after = opens.opened().size() - openedBefore;
    QVERIFY2(after >= 5 && after <= 5 + inFlight(), qPrintable(QString::number(after)));
    QVERIFY(SearchFinished);
    QVERIFY(!SearchRunning);
}

// The grid ends up showing only names from the new folder; the older run
// opens no further file of the old one.
void tst_SearchControl::folderChangeDuringRun()
{
    Session s;
    fill(s, 4);
    QTemporaryDir other;
    const widgets::NativeText otherFolder = nativePath(other.path());
    QVERIFY(writeFile(otherFolder + separator + "new.xml", "abc"));
    TForm1& form = s.start();
    OpenRecorder opens(kSlowOpenMs);

    qsizetype openedBefore = -1;
    queue([&] {
        openedBefore = opens.opened().size();
        form.DirectoryListBox1->setDirectory(otherFolder);
    });
    form.Edit1->setText(QStringLiteral("abc"));

    QCOMPARE(rows(form), QList<widgets::NativeText>{"new.xml"});
    QCOMPARE(FolderPrefix, widgets::toNativeString(otherFolder + separator));
    waitForWorkers();
    const QList<widgets::NativeText> after = opens.opened().mid(openedBefore);
    QCOMPARE(after.count(otherFolder + separator + "new.xml"), 1);
    QVERIFY2(after.size() <= 1 + inFlight(), qPrintable(QString::number(after.size())));
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
}

void tst_SearchControl::cancelDuringRun()
{
    Session s;
    fill(s, 5);
    TForm1& form = s.start();
    PanelLog log(form);
    OpenRecorder opens(kSlowOpenMs);

    qsizetype openedBefore = -1;
    queueAfterEntries(1, [&] {
        openedBefore = opens.opened().size();
        form.BitBtn1->click();
    });
    form.Edit1->setText(QStringLiteral("abc"));

    QCOMPARE(rows(form).size(), 1);
    QCOMPARE(panel(form, 1), QStringLiteral("Suche durch Benutzer abgebrochen"));
    QCOMPARE(panel(form, 2), QString());
    // Files ahead may have been opened before; after the cancel, at most
    // what the workers had begun.
    waitForWorkers();
    QVERIFY(opens.opened().size() <= openedBefore + inFlight());
    for (const auto& w : log.writes)
        QVERIFY(w.second != QStringLiteral("Suche abgeschlossen"));
    QVERIFY(!SearchRunning);
}

// A cancel taken in the pass after the last file: the list is complete
// but the display says the user stopped it.
void tst_SearchControl::cancelAfterLastFile()
{
    Session s;
    fill(s, 1);
    TForm1& form = s.start();
    queueAfterEntries(1, [&] { form.BitBtn1->click(); });
    form.Edit1->setText(QStringLiteral("abc"));
    QCOMPARE(rows(form), QList<widgets::NativeText>{"f0.xml"});
    QCOMPARE(panel(form, 1), QStringLiteral("Suche durch Benutzer abgebrochen"));
    QCOMPARE(panel(form, 2), QString());
}

// The cancel ends only the older run; the newer one runs to its end.
void tst_SearchControl::cancelThenChangeInOnePass()
{
    Session s;
    fill(s, 5);
    TForm1& form = s.start();
    queue([&] { form.BitBtn1->click(); });
    queue([&] { QTest::keyClicks(form.Edit1, "d"); });
    form.Edit1->setText(QStringLiteral("abc"));
    QCOMPARE(rows(form), QList<widgets::NativeText>{"f0.xml"});
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
    QCOMPARE(panel(form, 2), count(1));
}

void tst_SearchControl::cancelWhileIdle()
{
    Session s;
    fill(s, 3);
    TForm1& form = s.start();
    form.BitBtn1->click();
    QCOMPARE(panel(form, 1), QStringLiteral("Bereit"));
    QCOMPARE(panel(form, 2), QString());
    QVERIFY(StopRequested);

    form.Edit1->setText(QStringLiteral("abc"));
    QCOMPARE(rows(form).size(), 3);
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
}

void tst_SearchControl::cancelAfterEmptyRun()
{
    Session s;
    TForm1& form = s.start();
    form.Edit1->setText(QStringLiteral("abc"));
    form.BitBtn1->click();
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
    QCOMPARE(panel(form, 2), count(0));
}

// After an I/O error in a nested run the older run does not resume: no file
// of its folder is opened again and no row of it is mixed in.
void tst_SearchControl::ioErrorInNestedRun()
{
    Session s;
    fill(s, 5);
    QTemporaryDir other;
    const widgets::NativeText otherFolder = nativePath(other.path());
    QVERIFY(writeFile(otherFolder + separator + "a.xml", "abc"));
    QVERIFY(writeFile(otherFolder + separator + "b.xml", "abc"));
    const QList<widgets::NativeText> order = nameOrder(otherFolder);
    ErrorBoxes boxes;
    TForm1& form = s.start();
    OpenRecorder opens(kSlowOpenMs);
    opens.failing << qMakePair(otherFolder + separator + order[1], accessDenied);

    qsizetype openedBefore = -1;
    queue([&] {
        openedBefore = opens.opened().size();
        form.DirectoryListBox1->setDirectory(otherFolder);
    });
    form.Edit1->setText(QStringLiteral("abc"));

    QCOMPARE(boxes.texts, QStringList{QStringLiteral("Dateizugriff verweigert.")});
    QCOMPARE(rows(form), QList<widgets::NativeText>{order[0]});
    QCOMPARE(panel(form, 1), QStringLiteral("Suche wegen Fehler abgebrochen"));
    QCOMPARE(panel(form, 2), count(1));
    // After the change the new folder's two, and of the old folder at most
    // what the older run's workers had begun.
    waitForWorkers();
    const QList<widgets::NativeText> after = opens.opened().mid(openedBefore);
    QCOMPARE(after.count(otherFolder + separator + order[0]), 1);
    QCOMPARE(after.count(otherFolder + separator + order[1]), 1);
    QVERIFY2(after.size() <= 2 + inFlight(), qPrintable(QString::number(after.size())));
    QVERIFY(!SearchRunning);

    form.BitBtn1->click();
    QCOMPARE(panel(form, 1), QStringLiteral("Suche wegen Fehler abgebrochen"));
    opens.failing.clear();
    QTest::keyClicks(form.Edit1, "x");
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
}

// Thousands of changes arriving during a run, each while the run before it
// lets messages run: the nesting stays bounded and the end shows one complete
// run over the newest text.
void tst_SearchControl::burstOfChanges()
{
    Session s;
    fill(s, 3);
    s.file("long.xml", QByteArray(2000, 'x'));
    TForm1& form = s.start();
    constexpr int changes = 10000;
    ChangeBurst burst(form, changes, QStringLiteral("x"), QStringLiteral("abc"));
    burst.start(QStringLiteral("y"));
    QTRY_COMPARE_WITH_TIMEOUT(burst.made, changes, 60000);

    QCOMPARE(burst.deepest, MaxRunDepth);
    qInfo("stack per nesting level: %.0f bytes", burst.stackPerLevel());
    QCOMPARE(CurrentRunDepth(), 0);
    QCOMPARE(form.Edit1->text(), QStringLiteral("abc"));
    QCOMPARE(rows(form).size(), 3);
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
    QCOMPARE(panel(form, 2), count(3));
    QVERIFY(SearchFinished);
}

// Reads that take their time, as from a slow disk: pending messages run
// between the blocks of one file, so a cancel or a change ends its reading.
struct SlowReads {
    support::CallsOverride restore;
    static inline std::atomic<int> reads = 0;
    SlowReads()
    {
        reads = 0;
#ifdef _WIN32
        platform::sys::calls().readFile = [](HANDLE file, void* buf, DWORD n, DWORD* got) {
            ++reads;
            QThread::msleep(30);
            return platform::sys::realCalls().readFile(file, buf, n, got);
        };
#else
        platform::sys::calls().read = [](int fd, void* buf, size_t n) {
            ++reads;
            QThread::msleep(30);
            return platform::sys::realCalls().read(fd, buf, n);
        };
#endif
    }
    ~SlowReads()
    {
        waitForWorkers();
    }
};

QByteArray hugeWithNeedleAtEnd()
{
    return QByteArray(int(platform::TextFile::kBlockSize) * 12, 'x') + "abc";
}

void tst_SearchControl::cancelInsideHugeFile()
{
    Session s;
    s.file("big.xml", hugeWithNeedleAtEnd());
    TForm1& form = s.start();
    SlowReads slow;
    queue([&] { form.BitBtn1->click(); });
    form.Edit1->setText(QStringLiteral("abc"));
    QVERIFY2(SlowReads::reads < 12, qPrintable(QString::number(SlowReads::reads.load())));
    QCOMPARE(rows(form), QList<widgets::NativeText>{});
    QCOMPARE(panel(form, 1), QStringLiteral("Suche durch Benutzer abgebrochen"));
    QCOMPARE(panel(form, 2), QString());
}

void tst_SearchControl::changeInsideHugeFile()
{
    Session s;
    s.file("big.xml", hugeWithNeedleAtEnd());
    s.file("small.xml", "abd");
    TForm1& form = s.start();
    {
        SlowReads slow;
        queue([&] { form.Edit1->setText(QStringLiteral("abd")); });
        form.Edit1->setText(QStringLiteral("abc"));
    }
    QCOMPARE(rows(form), QList<widgets::NativeText>{"small.xml"});
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
    QCOMPARE(panel(form, 2), count(1));
}

void tst_SearchControl::escapeCancels_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("cancels");
    QTest::addRow("plain") << Qt::KeyboardModifiers(Qt::NoModifier) << true;
    QTest::addRow("shift") << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
    QTest::addRow("ctrl") << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    QTest::addRow("alt") << Qt::KeyboardModifiers(Qt::AltModifier) << false;
}

void tst_SearchControl::escapeCancels()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, cancels);
    Session s;
    fill(s, 5);
    TForm1& form = s.start();
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.Edit1->setFocus();

    queueAfterEntries(1, [&] { QTest::keyClick(form.Edit1, Qt::Key_Escape, modifiers); });
    form.Edit1->setText(QStringLiteral("abc"));

    QCOMPARE(panel(form, 1),
             cancels ? QStringLiteral("Suche durch Benutzer abgebrochen") : QStringLiteral("Suche abgeschlossen"));
    QCOMPARE(rows(form).size(), cancels ? 1 : 5);
    QVERIFY(form.isVisible());
}

// A close during a run leaves the window up until the run has ended.
void tst_SearchControl::closeDuringRun()
{
    Session s;
    fill(s, 3);
    TForm1& form = s.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    bool visibleAfterClose = false;
    queue([&] {
        form.close();
        visibleAfterClose = form.isVisible();
    });
    form.Edit1->setText(QStringLiteral("abc"));
    QVERIFY(visibleAfterClose);
    QVERIFY(form.isVisible());
    QCOMPARE(rows(form).size(), 3);
    QTRY_VERIFY(!form.isVisible());
}

QTEST_MAIN(tst_SearchControl)
#include "tst_SearchControl.moc"
