// Searches where the folder itself works against the program: a working
// folder that was removed, a folder deeper than PATH_MAX, and file systems
// that report stale sizes or fail partway through a listing (faultfs). The
// window must search what is there and report what fails, never more or less.

#include "support/DeepFolder.h"
#include "support/FaultFsMount.h"
#include "support/WindowFixtures.h"

#include <QDir>
#include <QStyle>
#include <QTimer>

#include <algorithm>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

using namespace support;

namespace {

// A window started in the current folder, whatever it is.
struct Started {
    std::unique_ptr<TForm1> form = std::make_unique<TForm1>();
    Started() { Form1 = form.get(); }
    ~Started()
    {
        Form1 = nullptr;
        form.reset();
        QCoreApplication::processEvents();
    }
};

bool logged(const faultfs::FaultFs& fs, const std::string& line)
{
    const std::vector<std::string> lines = fs.logLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

class tst_FaultyFolders : public QObject {
    Q_OBJECT
private slots:
    void init() { StopRequested = SearchFinished = SearchRunning = false; }

    void removedWorkingFolderIsNotSearched();
    void folderDeeperThanPathMax();
    void staleSizeIsReadToTheEnd();
    void listingThatFailsPartway();
    void errorInNestedRunShowsCurrentState();
    void cancelDuringStalledOpen();
    void eventsRunDuringStalledRead();
    void shareWithRequestsInFlight();
};

// Started in a folder that was removed: nothing is opened, least of all the
// root, and the run ends as over an empty folder.
void tst_FaultyFolders::removedWorkingFolderIsNotSearched()
{
    const KeepCurrentFolder keep;
    QTemporaryDir dir;
    const QByteArray gone = QFile::encodeName(dir.path()) + "/weg";
    QVERIFY(makeDir(gone));
    QVERIFY(writeFile(gone + "/a.xml", "abc"));
    QCOMPARE(::chdir(gone.constData()), 0);
    QCOMPARE(::unlink((gone + "/a.xml").constData()), 0);
    QCOMPARE(::rmdir(gone.constData()), 0);

    ErrorBoxes boxes;
    OpenRecorder opens;
    Started s;
    TForm1& form = *s.form;
    QCOMPARE(FolderPrefix, std::string());
    form.Edit1->setText(QStringLiteral("abc"));

    QCOMPARE(rows(form), QList<QByteArray>{});
    QCOMPARE(form.StringGrid1->rowCount(), 2);
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
    QCOMPARE(panel(form, 2), count(0));
    QCOMPARE(boxes.texts, QStringList{});
    QCOMPARE(opens.opened(), QList<QByteArray>{});
}

// Reached by relative steps, a folder deeper than PATH_MAX is shown,
// searched, and left and entered again through the folder list.
void tst_FaultyFolders::folderDeeperThanPathMax()
{
    const KeepCurrentFolder keep;
    QTemporaryDir dir;
    const DeepFolder deep(QFile::encodeName(dir.path()).toStdString());
    QVERIFY(deep.path().size() > 4096);
    QVERIFY(deep.file("a.xml", "<nadel/>"));
    QVERIFY(deep.folder("unten"));
    QVERIFY(deep.enter());
    const QByteArray deepPath = QByteArray::fromStdString(deep.path());

    ErrorBoxes boxes;
    Started s;
    TForm1& form = *s.form;
    QCOMPARE(form.DirectoryListBox1->directory(), deepPath);
    form.Edit1->setText(QStringLiteral("nadel"));
    QCOMPARE(rows(form), QList<QByteArray>{"a.xml"});
    QCOMPARE(panel(form, 2), count(1));

    // Into the subfolder and back up, by the folder list's own items.
    form.DirectoryListBox1->setDirectory(deepPath + "/unten");
    QCOMPARE(form.DirectoryListBox1->directory(), deepPath + "/unten");
    QCOMPARE(currentFolder(), deepPath + "/unten");
    QCOMPARE(rows(form), QList<QByteArray>{});
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
    form.DirectoryListBox1->setDirectory(deepPath);
    QCOMPARE(rows(form), QList<QByteArray>{"a.xml"});
    QCOMPARE(boxes.texts, QStringList{});
}

// A file whose reported size is stale is read to its real end.
void tst_FaultyFolders::staleSizeIsReadToTheEnd()
{
    const KeepCurrentFolder keep;
    QTemporaryDir source;
    QByteArray big(600 * 1024, 'x');
    for (qsizetype i = 80; i < big.size(); i += 81)
        big[i] = '\n';
    QVERIFY(writeFile(source.filePath(QStringLiteral("spaet.xml")), big + "\n<nadel/>\n"));
    QVERIFY(writeFile(source.filePath(QStringLiteral("leer.xml")), big));
    FAULTFS_MOUNT_OR_QSKIP(fs, QFile::encodeName(source.path()).toStdString(), "stale-size * 16\n");
    QCOMPARE(::chdir(fs.mountPoint().c_str()), 0);

    Started s;
    s.form->Edit1->setText(QStringLiteral("nadel"));
    QCOMPARE(rows(*s.form), QList<QByteArray>{"spaet.xml"});
    QCOMPARE(panel(*s.form, 1), QStringLiteral("Suche abgeschlossen"));
}

// A listing that fails partway ends the run with its error, after the
// names read before it, in name order; the rows found so far stay, and it
// never says the search was complete.
void tst_FaultyFolders::listingThatFailsPartway()
{
    const KeepCurrentFolder keep;
    QTemporaryDir source;
    QList<QByteArray> read;
    for (int i = 299; i >= 0; --i)
        QVERIFY(writeFile(source.filePath(QStringLiteral("f%1.xml").arg(1000 + i)), "abc"));
    // faultfs lists names in byte order: these come before the error.
    for (int i = 0; i < 225; ++i)
        read << "f" + QByteArray::number(1000 + i) + ".xml";
    FAULTFS_MOUNT_OR_QSKIP(fs, QFile::encodeName(source.path()).toStdString(), "readdir-error EIO 225\n");
    QCOMPARE(::chdir(fs.mountPoint().c_str()), 0);

    ErrorBoxes boxes;
    Started s;
    s.form->Edit1->setText(QStringLiteral("abc"));
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("E/A-Fehler 5.")});
    QCOMPARE(rows(*s.form), read);
    QCOMPARE(panel(*s.form, 1), QStringLiteral("Suche wegen Fehler abgebrochen"));
    QCOMPARE(panel(*s.form, 2), count(225));
    QVERIFY(!SearchRunning);
}

// The error box of a nested run shows over the window as it now is: the
// status bar and grid paint, whatever the paused run held back.
void tst_FaultyFolders::errorInNestedRunShowsCurrentState()
{
    Session s;
    for (int i = 0; i < 6; ++i)
        s.file("f" + QByteArray::number(i) + ".xml", "abc");
    TForm1& form = s.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // A pass after every file, so that the second one comes before the end.
    const platform::ScopedRestore<qint64> everyFile(MessagePasses::minNanosecondsBetweenPasses(), 0);

    struct Seen {
        QString text;
        QString state;
        bool statusPaints = false;
        bool gridPaints = false;
        bool gridLaidOut = false;
    };
    QList<Seen> seen;
    const platform::ScopedRestore hook(widgets::errorBoxHook(), [&](const QString& text, const QString&) {
        seen << Seen{text, panel(form, 1), form.StatusBar1->updatesEnabled(), form.StringGrid1->updatesEnabled(),
                     !form.StringGrid1->layoutHeld()};
    });
    // The second change comes in the second pass of the first run, which
    // holds the painting back (passes close together only paint once), and
    // only its run meets the broken link.
    queue([&] {
        queue([&] {
            QCOMPARE(::symlink("nirgends", s.path("kaputt.xml").constData()), 0);
            form.Edit1->setText(QStringLiteral("ab"));
        });
    });
    form.Edit1->setText(QStringLiteral("a"));

    QVERIFY(!seen.isEmpty());
    for (const Seen& box : std::as_const(seen)) {
        QCOMPARE(box.text, QStringLiteral("Datei nicht gefunden."));
        QCOMPARE(box.state, QStringLiteral("Suche wegen Fehler abgebrochen"));
        QVERIFY(box.statusPaints);
        QVERIFY(box.gridPaints);
        QVERIFY(box.gridLaidOut);
    }
}

// A file system that stalls an open: the window goes on, a cancel ends the
// run at once, and once the stall is over what was opened is closed. With
// either backend: the worker waits, not the window.
void tst_FaultyFolders::cancelDuringStalledOpen()
{
    const KeepCurrentFolder keep;
    QTemporaryDir source;
    QVERIFY(writeFile(source.filePath(QStringLiteral("a.xml")), "abc"));
    FAULTFS_MOUNT_OR_QSKIP(fs, QFile::encodeName(source.path()).toStdString(), "open-delay a.xml 3000\n");
    QCOMPARE(::chdir(fs.mountPoint().c_str()), 0);

    Started s;
    TForm1& form = *s.form;
    queue([&] {
        QVERIFY(fs.waitForLogLine("delay open /a.xml 3000"));
        form.BitBtn1->click();
    });
    form.Edit1->setText(QStringLiteral("abc"));

    QVERIFY2(!logged(fs, "open /a.xml ok"), "the run waited for the stalled open");
    QCOMPARE(panel(form, 1), QStringLiteral("Suche durch Benutzer abgebrochen"));
    QCOMPARE(rows(form), QList<QByteArray>{});
    QVERIFY(!SearchRunning);
    QVERIFY(fs.waitForLogLine("open /a.xml ok"));
    QTRY_COMPARE_WITH_TIMEOUT(support::openBelow(fs.mountPoint()), 0, 10000);
}

// Reads that stall: events queued meanwhile run while a read still stalls,
// with either backend.
void tst_FaultyFolders::eventsRunDuringStalledRead()
{
    const KeepCurrentFolder keep;
    QTemporaryDir source;
    QVERIFY(writeFile(source.filePath(QStringLiteral("a.xml")), "<nadel/>\n"));
    FAULTFS_MOUNT_OR_QSKIP(fs, QFile::encodeName(source.path()).toStdString(), "read-delay a.xml 1500\n");
    QCOMPARE(::chdir(fs.mountPoint().c_str()), 0);

    Started s;
    TForm1& form = *s.form;
    // A timer looks at the file system's log while the run goes on.
    bool ranDuringStall = false;
    QTimer look;
    connect(&look, &QTimer::timeout, this, [&] {
        const std::vector<std::string> lines = fs.logLines();
        const bool stalling =
            std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("delay read", 0) == 0; });
        if (stalling && !logged(fs, "read /a.xml 0 65536 9")) {
            ranDuringStall = SearchRunning;
            look.stop();
        }
    });
    look.start(10);
    form.Edit1->setText(QStringLiteral("nadel"));

    QVERIFY(ranDuringStall);
    QCOMPARE(rows(form), QList<QByteArray>{"a.xml"});
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
}

// A folder on a share, every call 2 ms late, read with dozens of requests in
// flight: a newer run supersedes the first halfway and lists exactly its
// own files, a cancel ends the next one at once, and once the workers are
// done no file of the share is left open.
void tst_FaultyFolders::shareWithRequestsInFlight()
{
    const KeepCurrentFolder keep;
    QTemporaryDir source;
    QList<QByteArray> withHeu;
    for (int i = 0; i < 400; ++i) {
        const QByteArray name = "f" + QByteArray::number(1000 + i) + ".xml";
        QVERIFY(
            writeFile(source.filePath(QString::fromLatin1(name)), i % 5 == 0 ? "<a>Nadel Heu</a>\n" : "<a>Heu</a>\n"));
        withHeu.append(name);
    }
    FAULTFS_MOUNT_OR_QSKIP(fs, QFile::encodeName(source.path()).toStdString(), "latency 2000\n");
    QCOMPARE(::chdir(fs.mountPoint().c_str()), 0);
    const platform::ScopedRestore<qint64> everyFile(MessagePasses::minNanosecondsBetweenPasses(), 0);

    Started s;
    TForm1& form = *s.form;
    queueAfterEntries(40, [&] { form.Edit1->setText(QStringLiteral("Heu")); });
    form.Edit1->setText(QStringLiteral("Nadel"));
    // faultfs lists names in byte order.
    QCOMPARE(rows(form), withHeu);
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
    QCOMPARE(panel(form, 2), count(400));

    queueAfterEntries(40, [&] { form.BitBtn1->click(); });
    form.Edit1->setText(QStringLiteral("Nadel"));
    QCOMPARE(panel(form, 1), QStringLiteral("Suche durch Benutzer abgebrochen"));
    QVERIFY(!SearchRunning);
    QVERIFY(rows(form).size() < 80);
    waitForWorkers();
    QTRY_COMPARE_WITH_TIMEOUT(support::openBelow(fs.mountPoint()), 0, 10000);
}

QTEST_MAIN(tst_FaultyFolders)
#include "tst_FaultyFolders.moc"
