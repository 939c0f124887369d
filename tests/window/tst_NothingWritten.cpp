// The program writes nothing: after a whole session of searches, folder
// changes, a cancel, an error and double-clicks in both open modes, every
// file, folder and link of the searched tree and of the home, config, cache
// and runtime folders is as it was, and no entry has come or gone.

#include "desktop/ShellOpen.h"
#include "support/CallsOverride.h"
#include "support/WindowFixtures.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QMap>
#include <QMessageBox>
#include <QTimer>

#include <mutex>

#include <sys/stat.h>

using namespace support;

namespace {

// What is kept of one entry; atime is left out, since reading may set it.
struct Entry {
    mode_t mode = 0;
    ino_t inode = 0;
    nlink_t links = 0;
    off_t size = 0;
    qint64 mtimeNs = 0;
    qint64 ctimeNs = 0;
    QByteArray sha256;     // regular files
    QByteArray linkTarget; // symbolic links

    bool operator==(const Entry&) const = default;
};

qint64 nanoseconds(const timespec& t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

QByteArray sha256Of(const QByteArray& path)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        return "unreadable";
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// Every entry under root, root included, without following links.
void snapshot(const QByteArray& path, QMap<QByteArray, Entry>& into)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) {
        into.insert(path, Entry{});
        return;
    }
    Entry e;
    e.mode = st.st_mode;
    e.inode = st.st_ino;
    e.links = st.st_nlink;
    e.size = st.st_size;
    e.mtimeNs = nanoseconds(st.st_mtim);
    e.ctimeNs = nanoseconds(st.st_ctim);
    if (S_ISREG(st.st_mode))
        e.sha256 = sha256Of(path);
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(path.constData(), target, sizeof target);
        e.linkTarget = QByteArray(target, n > 0 ? qsizetype(n) : 0);
    }
    into.insert(path, e);
    if (!S_ISDIR(st.st_mode))
        return;
    if (DIR* d = ::opendir(path.constData())) {
        while (const dirent* child = ::readdir(d)) {
            const QByteArray name = child->d_name;
            if (name != "." && name != "..")
                snapshot(path + '/' + name, into);
        }
        ::closedir(d);
    }
}

QMap<QByteArray, Entry> snapshotAll(const QList<QByteArray>& roots)
{
    QMap<QByteArray, Entry> all;
    for (const QByteArray& root : roots)
        snapshot(root, all);
    return all;
}

// Accepts the box that says no program choice is available, should the
// machine have none; the double-click then shows it.
void acceptBoxesLater()
{
    QTimer::singleShot(0, qApp, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->accept();
        else
            acceptBoxesLater();
    });
}

// The flags of every file the session opens through the system-call table,
// on whichever worker.
struct OpenFlags {
    support::CallsOverride restore;
    static inline std::mutex lock;
    static inline QList<int> seen;
    OpenFlags()
    {
        seen.clear();
        platform::sys::calls().openAt = [](int folder, const char* path, int flags) {
            {
                const std::lock_guard guard(lock);
                seen << flags;
            }
            return platform::sys::realCalls().openAt(folder, path, flags);
        };
    }
};

} // namespace

class tst_NothingWritten : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void wholeSession();

private:
    QTemporaryDir home_;
};

// Home, config, cache, data and runtime folders of their own, so that
// anything the program would store there shows.
void tst_NothingWritten::initTestCase()
{
    QVERIFY(home_.isValid());
    const QByteArray home = QFile::encodeName(home_.path());
    for (const char* sub : {"/config", "/cache", "/data", "/runtime"})
        QCOMPARE(::mkdir((home + sub).constData(), 0700), 0);
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/config");
    qputenv("XDG_CACHE_HOME", home + "/cache");
    qputenv("XDG_DATA_HOME", home + "/data");
    qputenv("XDG_RUNTIME_DIR", home + "/runtime");
}

void tst_NothingWritten::wholeSession()
{
    Session s;
    // Files of several kinds in the start folder, a subfolder and a folder
    // whose search ends with an error.
    s.file("match.xml", "<a>\n<b>Nadel im Heuhaufen</b>\n</a>\n");
    s.file("CRLF.XML", "<a>\r\nNadel\r\n</a>\r\n");
    s.file("other.xml", "<a>nur Heu</a>\n");
    s.file("empty.xml", "");
    s.file("binary.xml", QByteArray("\0\x01Nadel\0\xff", 9));
    s.file("big.xml", QByteArray(3 * 1024 * 1024, 'x') + "\nNadel\n");
    s.file("readonly.xml", "Nadel");
    QCOMPARE(::chmod(s.path("readonly.xml").constData(), 0444), 0);
    s.file("notes.txt", "Nadel");
    QCOMPARE(::symlink("match.xml", s.path("link.xml").constData()), 0);
    QCOMPARE(::mkfifo(s.path("fifo.xml").constData(), 0600), 0);
    QCOMPARE(::mkdir(s.path("sub").constData(), 0755), 0);
    s.file("sub/inner.xml", "Nadel");
    QCOMPARE(::mkdir(s.path("bad").constData(), 0755), 0);
    s.file("bad/first.xml", "Nadel");
    QCOMPARE(::symlink("nowhere", s.path("bad/zz-broken.xml").constData()), 0);

    const QByteArray home = QFile::encodeName(home_.path());
    const QList<QByteArray> roots{s.folder, home};
    const QMap<QByteArray, Entry> before = snapshotAll(roots);

    ErrorBoxes boxes;
    OpenFlags flags;
    QList<QPair<desktop::OpenMode, QByteArray>> opened;
    const platform::ScopedRestore hook(desktop::shellOpenHook(), [&](desktop::OpenMode mode, const QByteArray& path) {
        opened << qMakePair(mode, path);
    });
    {
        TForm1& form = s.start();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        QTest::keyClicks(form.Edit1, "Nadel");
        QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
        const int found = int(rows(form).size());
        QVERIFY(found >= 5);

        // A cancel inside a run, then a change that runs to its end.
        queue([&] { form.BitBtn1->click(); });
        QTest::keyClick(form.Edit1, Qt::Key_Backspace);
        QCOMPARE(panel(form, 1), QStringLiteral("Suche durch Benutzer abgebrochen"));
        QTest::keyClicks(form.Edit1, "l");
        QCOMPARE(rows(form).size(), found);

        // Both open modes on the first and the last row.
        const auto dblClickRow = [&](int row) {
            form.StringGrid1->scrollTo(form.StringGrid1->model()->index(row - 1, 0));
            const QRect cell = form.StringGrid1->visualRect(form.StringGrid1->model()->index(row - 1, 0));
            QTest::mouseDClick(form.StringGrid1->viewport(), Qt::LeftButton, {}, cell.center());
        };
        form.RadioButton1->click();
        dblClickRow(1);
        dblClickRow(found);
        form.RadioButton2->click();
        if (!OpenAsProc)
            acceptBoxesLater();
        dblClickRow(1);
        if (!OpenAsProc)
            acceptBoxesLater();
        dblClickRow(found);
        QCOMPARE(opened.size(), OpenAsProc ? 4 : 2);

        // Other folders: one searched to its end, one ending with an error.
        form.DirectoryListBox1->setDirectory(s.path("sub"));
        QCOMPARE(rows(form), QList<QByteArray>{"inner.xml"});
        form.DirectoryListBox1->setDirectory(s.path("bad"));
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("Datei nicht gefunden.")});
        form.DirectoryListBox1->setDirectory(s.folder);
        QCOMPARE(rows(form).size(), found);

        // A text that matches nothing, then an empty one.
        form.Edit1->setText(QStringLiteral("Heuhaufen und Nadel"));
        form.Edit1->clear();
        QCOMPARE(panel(form, 2), count(0));

        form.close();
    }
    s.form.reset();
    Form1 = nullptr;
    QCoreApplication::processEvents();
    waitForWorkers();

    QVERIFY(!OpenFlags::seen.isEmpty());
    for (const int f : OpenFlags::seen) {
        QCOMPARE(f & O_ACCMODE, O_RDONLY);
        QCOMPARE(f & (O_CREAT | O_TRUNC | O_APPEND), 0);
    }
    const QMap<QByteArray, Entry> after = snapshotAll(roots);
    QCOMPARE(after.keys(), before.keys());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(), it.key().constData());
}

QTEST_MAIN(tst_NothingWritten)
#include "tst_NothingWritten.moc"
