// Searches over folders that work against the program: entries that are no
// files, links that lead nowhere, odd contents and names, a huge line, a
// crowd of entries, and a folder that changes under a run. Every case runs
// under a watchdog, so a hang fails with a message instead of stalling.

#include "platform/TextFile.h"
#include "search/feed/FileFeed.h"
#include "support/CallsOverride.h"
#include "support/WindowFixtures.h"

#include <QFile>
#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>

using namespace support;

namespace {

// Aborts the whole process when the armed case has not finished in time.
class Watchdog {
public:
    ~Watchdog() { disarm(); }

    void arm(const QByteArray& what, int seconds)
    {
        disarm();
        armed_ = true;
        thread_ = std::thread([this, what, seconds] {
            std::unique_lock lock(mutex_);
            if (!woken_.wait_for(lock, std::chrono::seconds(seconds), [this] { return !armed_; })) {
                std::fprintf(stderr, "tst_HostileFolders: %s has not finished after %d s; taken as hung\n",
                             what.constData(), seconds);
                std::abort();
            }
        });
    }

    void disarm()
    {
        {
            std::lock_guard lock(mutex_);
            armed_ = false;
        }
        woken_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    bool armed_ = false;
    std::thread thread_;
};

bool makeSocket(const QByteArray& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(fd);
    return bound == 0;
}

// Puts an entry of the given kind at path, the kinds that are no regular
// file; false where that failed. No test macro: the workers call it too.
bool makeEntry(const QByteArray& kind, const QByteArray& path)
{
    if (kind == "fifo")
        return ::mkfifo(path.constData(), 0600) == 0;
    if (kind == "socket")
        return makeSocket(path);
    if (kind == "folder")
        return ::mkdir(path.constData(), 0700) == 0;
    if (kind == "link to folder")
        return ::symlink("/", path.constData()) == 0;
    if (kind == "link to fifo") {
        const QByteArray target = path + ".fifo";
        return ::mkfifo(target.constData(), 0600) == 0 && ::symlink(target.constData(), path.constData()) == 0;
    }
    if (kind == "link to socket") {
        const QByteArray target = path + ".socket";
        return makeSocket(target) && ::symlink(target.constData(), path.constData()) == 0;
    }
    if (kind == "link to device")
        return ::symlink("/dev/null", path.constData()) == 0;
    return false;
}

QList<QByteArray> without(QList<QByteArray> names, const QByteArray& name)
{
    names.removeAll(name);
    return names;
}

qint64 statusKiB(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Sets the peak resident size back to the current one.
bool resetPeakResidentSize()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// A file on a slow disk: every read of the file named slow.xml takes longer
// than the window may wait, so each of its blocks ends with a pass of
// pending messages.
struct SlowFile {
    support::CallsOverride restore;
    static inline std::atomic<int> fd = -1;
    SlowFile()
    {
        fd = -1;
        platform::sys::calls().openAt = [](int folder, const char* path, int flags) {
            const int opened = platform::sys::realCalls().openAt(folder, path, flags);
            if (QByteArray(path) == "slow.xml" || QByteArray(path).endsWith("/slow.xml"))
                fd = opened;
            return opened;
        };
        platform::sys::calls().read = [](int file, void* buf, size_t n) {
            if (file == fd)
                QThread::msleep(60);
            return platform::sys::realCalls().read(file, buf, n);
        };
    }
};

} // namespace

class tst_HostileFolders : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { watchdog_.disarm(); }

    void noFilesPassedOver_data();
    void noFilesPassedOver();
    void unopenableLinks_data();
    void unopenableLinks();
    void contents_data();
    void contents();
    void hugeSparseLine_data();
    void hugeSparseLine();
    void oddNames_data();
    void oddNames();
    void hundredThousandEntries();
    void folderDeletedDuringRun();
    void replacedAfterListing_data();
    void replacedAfterListing();
    void burstOnSlowFile();

private:
    Watchdog watchdog_;
};

void tst_HostileFolders::init()
{
    StopRequested = SearchFinished = SearchRunning = false;
    QByteArray what = QTest::currentTestFunction();
    if (QTest::currentDataTag())
        what += QByteArray(":") + QTest::currentDataTag();
    // Far above what any case needs, also in a sanitizer build.
    watchdog_.arm(what, 240);
}

// Entries named *.xml that are no regular files are neither opened nor
// listed nor an error; the files around them are searched as usual.
void tst_HostileFolders::noFilesPassedOver_data()
{
    QTest::addColumn<QByteArray>("kind");
    for (const char* kind :
         {"fifo", "socket", "folder", "link to folder", "link to fifo", "link to socket", "link to device"})
        QTest::addRow("%s", kind) << QByteArray(kind);
}

void tst_HostileFolders::noFilesPassedOver()
{
    QFETCH(QByteArray, kind);
    Session s;
    s.file("a.xml", "<a>abc</a>\n");
    QVERIFY(makeEntry(kind, s.path("odd.xml")));
    s.file("b.xml", "abc");
    const QList<QByteArray> expected = without(nameOrder(s.folder), "odd.xml");
    ErrorBoxes boxes;
    OpenRecorder opens;
    TForm1& form = s.start();

    form.Edit1->setText(QStringLiteral("abc"));

    QCOMPARE(rows(form), expected);
    // Opened by the workers in whatever order.
    QList<QByteArray> opened = opens.opened();
    std::sort(opened.begin(), opened.end());
    QList<QByteArray> files{s.path(expected[0]), s.path(expected[1])};
    std::sort(files.begin(), files.end());
    QCOMPARE(opened, files);
    QCOMPARE(boxes.texts, QStringList{});
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
    QCOMPARE(panel(form, 2), count(2));
    QVERIFY(!SearchRunning);
}

// A link named *.xml that cannot be opened ends the run with the error box;
// the rows listed before it stay, and the status says why the run ended.
void tst_HostileFolders::unopenableLinks_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QString>("message");
    QTest::addRow("broken link") << QByteArray("broken") << QStringLiteral("Datei nicht gefunden.");
    QTest::addRow("link to itself") << QByteArray("self") << QStringLiteral("Ungültiger Dateiname.");
    QTest::addRow("two links in a loop") << QByteArray("loop") << QStringLiteral("Ungültiger Dateiname.");
    QTest::addRow("link through a file") << QByteArray("through") << QStringLiteral("Ungültiger Dateiname.");
}

void tst_HostileFolders::unopenableLinks()
{
    QFETCH(QByteArray, kind);
    QFETCH(QString, message);
    Session s;
    const QList<QByteArray> good{"f1.xml", "f2.xml", "f3.xml", "f4.xml"};
    for (const QByteArray& name : good)
        s.file(name, "abc\n");
    // The bad entries come after the files in name order, so that there
    // are rows that must stay.
    QList<QByteArray> bad{"g1.xml"};
    if (kind == "broken") {
        QCOMPARE(::symlink("nowhere.xml", s.path(bad[0]).constData()), 0);
    } else if (kind == "self") {
        QCOMPARE(::symlink(bad[0].constData(), s.path(bad[0]).constData()), 0);
    } else if (kind == "loop") {
        bad << "g2.xml";
        QCOMPARE(::symlink(bad[1].constData(), s.path(bad[0]).constData()), 0);
        QCOMPARE(::symlink(bad[0].constData(), s.path(bad[1]).constData()), 0);
    } else {
        QCOMPARE(::symlink("f1.xml/inner.xml", s.path(bad[0]).constData()), 0);
    }
    const QList<QByteArray> before = good;
    ErrorBoxes boxes;
    TForm1& form = s.start();

    form.Edit1->setText(QStringLiteral("abc"));

    QCOMPARE(boxes.texts, QStringList{message});
    QCOMPARE(rows(form), before);
    QCOMPARE(panel(form, 1), QStringLiteral("Suche wegen Fehler abgebrochen"));
    QCOMPARE(panel(form, 2), count(int(before.size())));
    QVERIFY(!SearchRunning);
}

// Contents that are no text, and text that does not say its encoding: a
// file without a byte order mark or declaration is UTF-8, whatever its bytes.
void tst_HostileFolders::contents_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("listed");

    const QByteArray utf16le("\xff\xfe<\0a\0>\0a\0b\0c\0<\0/\0a\0>\0\n\0", 24);
    const QByteArray utf16be("\xfe\xff\0<\0a\0>\0a\0b\0c\0<\0/\0a\0>\0\n", 24);
    QTest::addRow("zero bytes long") << QByteArray() << QStringLiteral("abc") << false;
    QTest::addRow("binary holding the text") << QByteArray("\x7f"
                                                           "ELF\0\0\x01\xff\xfe"
                                                           "abc\0\x80",
                                                           15)
                                             << QStringLiteral("abc") << true;
    QTest::addRow("binary without the text") << QByteArray("\0\0\0ab\0c\xff\0", 9) << QStringLiteral("abc") << false;
    QTest::addRow("text right after a zero byte") << QByteArray("\0abc", 4) << QStringLiteral("abc") << true;
    QTest::addRow("text split by a zero byte") << QByteArray("ab\0c", 4) << QStringLiteral("abc") << false;
    QTest::addRow("only zero bytes") << QByteArray(100000, '\0') << QStringLiteral("abc") << false;
    QTest::addRow("UTF-16 LE, ASCII text") << utf16le << QStringLiteral("abc") << true;
    QTest::addRow("UTF-16 BE, ASCII text") << utf16be << QStringLiteral("abc") << true;
    QTest::addRow("UTF-16 LE, one letter") << utf16le << QStringLiteral("b") << true;
    QTest::addRow("Latin-1 file without declaration") << QByteArray("<t>Gr\xfc\xdf"
                                                                    "e</t>")
                                                      << QStringLiteral("Grüße") << false;
    QTest::addRow("UTF-8 file, UTF-8 text") << QByteArray("<t>Grüße</t>") << QStringLiteral("Grüße") << true;
    QTest::addRow("invalid UTF-8 around the text")
        << QByteArray("\xc3\x28 abc \xa0\xa1") << QStringLiteral("abc") << true;
}

void tst_HostileFolders::contents()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, text);
    QFETCH(bool, listed);
    Session s;
    s.file("file.xml", content);
    ErrorBoxes boxes;
    TForm1& form = s.start();

    form.Edit1->setText(text);

    QCOMPARE(rows(form), listed ? QList<QByteArray>{"file.xml"} : QList<QByteArray>{});
    QCOMPARE(boxes.texts, QStringList{});
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
    QCOMPARE(panel(form, 2), count(listed ? 1 : 0));
}

// A 1 GiB file without a line break is searched to its end in bounded
// memory. The file is sparse, so it takes no disk space: one line of zeros.
void tst_HostileFolders::hugeSparseLine_data()
{
    QTest::addColumn<bool>("needleAtEnd");
    QTest::addColumn<bool>("utf16");
    QTest::addRow("zeros only") << false << false;
    QTest::addRow("text after 1 GiB of zeros") << true << false;
    // Decoded as it streams past: a line of U+0000 characters.
    QTest::addRow("UTF-16, text after 1 GiB of zeros") << true << true;
}

void tst_HostileFolders::hugeSparseLine()
{
    QFETCH(bool, needleAtEnd);
    QFETCH(bool, utf16);
    constexpr off_t size = off_t(1) << 30;
    Session s;
    {
        const int fd = ::open(s.path("huge.xml").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::ftruncate(fd, size), 0);
        const QByteArray text = utf16 ? QByteArray("a\0b\0c\0", 6) : QByteArray("abc");
        if (needleAtEnd)
            QCOMPARE(::pwrite(fd, text.constData(), size_t(text.size()), size - text.size()), ssize_t(text.size()));
        // A byte order mark and a "<": FF FE 00 00 would say UTF-32.
        if (utf16)
            QCOMPARE(::pwrite(fd, "\xff\xfe<", 4, 0), ssize_t(4));
        ::close(fd);
    }
    struct stat st {};
    QCOMPARE(::stat(s.path("huge.xml").constData(), &st), 0);
    QCOMPARE(st.st_size, size);
    QVERIFY2(st.st_blocks * 512 < (1 << 20), "the file system did not keep the file sparse");
    ErrorBoxes boxes;
    TForm1& form = s.start();

    QVERIFY(resetPeakResidentSize());
    const qint64 residentBefore = statusKiB("VmRSS:");
    form.Edit1->setText(QStringLiteral("abc"));
    const qint64 growth = statusKiB("VmHWM:") - residentBefore;

    QCOMPARE(rows(form), needleAtEnd ? QList<QByteArray>{"huge.xml"} : QList<QByteArray>{});
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
    QCOMPARE(boxes.texts, QStringList{});
    qInfo("peak resident size grew by %lld KiB", growth);
    QVERIFY2(growth < 64 * 1024, qPrintable(QStringLiteral("peak resident size grew by %1 KiB").arg(growth)));
}

// Names are listed with their exact bytes, whatever a shell or a decoder
// would make of them.
void tst_HostileFolders::oddNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("listed");
    QTest::addRow("blanks") << QByteArray("  two  blanks .xml") << true;
    QTest::addRow("quotes") << QByteArray("it's \"quoted\".xml") << true;
    QTest::addRow("command substitution") << QByteArray("$(touch pwned).xml") << true;
    QTest::addRow("backquotes") << QByteArray("`id`.xml") << true;
    QTest::addRow("semicolon") << QByteArray("a;rm -rf x;.xml") << true;
    QTest::addRow("leading dash") << QByteArray("--help.xml") << true;
    QTest::addRow("glob characters") << QByteArray("*?[a].xml") << true;
    QTest::addRow("backslash and tab") << QByteArray("a\\b\tc.xml") << true;
    QTest::addRow("newlines") << QByteArray("line\none\r\n.xml") << true;
    QTest::addRow("invalid UTF-8") << QByteArray("\xff\xfe\xc0\xaf.xml") << true;
    QTest::addRow("percent and URL escapes") << QByteArray("%20%00file:.xml") << true;
    QTest::addRow("only the suffix") << QByteArray(".xml") << true;
    QTest::addRow("longest name") << QByteArray(251, 'n') + ".xml" << true;
    QTest::addRow("blank after the suffix") << QByteArray("a.xml ") << false;
    QTest::addRow("newline after the suffix") << QByteArray("a.xml\n") << false;
}

void tst_HostileFolders::oddNames()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, listed);
    Session s;
    s.file(name, "abc");
    // Removed by its raw bytes: the temporary folder's own clean-up goes
    // through decoded names, which cannot hold invalid UTF-8.
    const auto removeFile = qScopeGuard([&] { ::unlink(s.path(name).constData()); });
    s.file("plain.xml", "xyz");
    ErrorBoxes boxes;
    OpenRecorder opens;
    TForm1& form = s.start();

    form.Edit1->setText(QStringLiteral("abc"));

    QCOMPARE(rows(form), listed ? QList<QByteArray>{name} : QList<QByteArray>{});
    QCOMPARE(opens.opened().contains(s.path(name)), listed);
    QCOMPARE(boxes.texts, QStringList{});
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
    QCOMPARE(panel(form, 2), count(listed ? 1 : 0));
}

// A crowd of matching entries: all listed, in the folder's order.
void tst_HostileFolders::hundredThousandEntries()
{
    constexpr int n = 100000;
    Session s;
    for (int i = 0; i < n; ++i)
        s.file("entry" + QByteArray::number(i) + ".xml", "<a>abc</a>\n");
    const QList<QByteArray> order = nameOrder(s.folder);
    QCOMPARE(order.size(), n);
    ErrorBoxes boxes;
    TForm1& form = s.start();

    form.Edit1->setText(QStringLiteral("abc"));

    QCOMPARE(form.StringGrid1->rowCount(), n + 1);
    QCOMPARE(rows(form), order);
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
    QCOMPARE(panel(form, 2), count(n));
    QCOMPARE(boxes.texts, QStringList{});
}

// The folder and its files removed while a run goes on: the files opened
// before are read, but the listing holds more names, and the first of those
// fails to open. The run ends with the error box at that entry, the rows
// found so far stay, and a later change searches the vanished folder as an
// empty one. One worker, so that the files before it are opened before it.
void tst_HostileFolders::folderDeletedDuringRun()
{
    Session s;
    for (int i = 0; i < 40; ++i)
        s.file("f" + QByteArray::number(i) + ".xml", "abc");
    const QList<QByteArray> order = nameOrder(s.folder);
    ErrorBoxes boxes;
    const platform::ScopedRestore<std::size_t> oneWorker(search::SearchAhead::workerCount(), 1);
    TForm1& form = s.start();

    bool removed = false;
    {
        BeforeOpen vanish(s.path(order[12]), [&] { removed = QDir(s.dir.path()).removeRecursively(); });
        form.Edit1->setText(QStringLiteral("abc"));
    }

    QVERIFY(removed);
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("Datei nicht gefunden.")});
    QCOMPARE(rows(form), order.mid(0, 12));
    QCOMPARE(panel(form, 1), QStringLiteral("Suche wegen Fehler abgebrochen"));
    QCOMPARE(panel(form, 2), count(12));
    QVERIFY(!SearchRunning);

    QTest::keyClicks(form.Edit1, "d");
    QCOMPARE(rows(form), QList<QByteArray>{});
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
    QCOMPARE(panel(form, 2), count(0));
    QCOMPARE(boxes.texts.size(), 1);
}

// A listed file replaced, right before it is opened, by an entry that is no
// regular file: it is passed over without error and the run goes on.
void tst_HostileFolders::replacedAfterListing_data()
{
    QTest::addColumn<QByteArray>("kind");
    for (const char* kind : {"folder", "fifo", "socket", "link to folder", "link to device"})
        QTest::addRow("%s", kind) << QByteArray(kind);
}

void tst_HostileFolders::replacedAfterListing()
{
    QFETCH(QByteArray, kind);
    Session s;
    for (const QByteArray name : {"a.xml", "b.xml", "c.xml", "d.xml"})
        s.file(name, "abc");
    const QList<QByteArray> order = nameOrder(s.folder);
    ErrorBoxes boxes;
    // After it was listed, right before the open.
    const QByteArray replaced = s.path(order[1]);
    std::atomic<bool> made = false;
    BeforeOpen replace(replaced, [&] { made = ::unlink(replaced.constData()) == 0 && makeEntry(kind, replaced); });
    TForm1& form = s.start();

    form.Edit1->setText(QStringLiteral("abc"));

    QCOMPARE(boxes.texts, QStringList{});
    QCOMPARE(rows(form), without(order, order[1]));
    QVERIFY(made);
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
    QCOMPARE(panel(form, 2), count(3));
}

// A burst of changes, each arriving while the run of the one before waits
// between two blocks of a slowly read file: the nesting stops at its bound,
// and the end shows one complete run over the newest text.
void tst_HostileFolders::burstOnSlowFile()
{
    Session s;
    s.file("slow.xml", QByteArray(4 * int(platform::TextFile::kBlockSize), 'x') + "abc");
    // A small file that comes after the slow one in name order, so that
    // every run pauses inside the slow file before it gets to a pass
    // between files.
    s.file("tail.xml", "abc");
    const QList<QByteArray> order = nameOrder(s.folder);
    QCOMPARE(order.size(), 2);
    QCOMPARE(order[0], QByteArray("slow.xml"));
    TForm1& form = s.start();
    SlowFile slow;

    // Past the bound every change costs the innermost run one slow block
    // before its next pass, so a few hundred changes are plenty here.
    constexpr int changes = 300;
    // Each run pauses in the slow file's first pass, where it takes the next change.
    ChangeBurst burst(form, changes, QStringLiteral("abd"), QStringLiteral("abc"));
    burst.start(QStringLiteral("abe"));
    QTRY_COMPARE_WITH_TIMEOUT(burst.made, changes, 60000);

    QCOMPARE(burst.deepest, MaxRunDepth);
    qInfo("stack per nesting level: %.0f bytes", burst.stackPerLevel());
    QCOMPARE(CurrentRunDepth(), 0);
    QCOMPARE(form.Edit1->text(), QStringLiteral("abc"));
    QCOMPARE(rows(form), order);
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
    QCOMPARE(panel(form, 2), count(2));
    QVERIFY(SearchFinished);
    QVERIFY(!SearchRunning);
}

QTEST_MAIN(tst_HostileFolders)
#include "tst_HostileFolders.moc"
