// Typing on in one folder: a keystroke's run leaves unread what earlier runs
// found and what cannot have changed since, yet the grid, the count, the
// status texts and the errors are those a run that read every file shows.
// Files change between the keystrokes in every way that could leave a
// remembered result standing: in place, by another file put in their place,
// through another link, on a file system that tells no changes, behind a
// watch that lost its events.

#include "search/known/FolderMemory.h"
#include "support/WindowFixtures.h"
#ifndef _WIN32
#include "support/FaultFsMount.h"
#endif

#include <QElapsedTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace support;

namespace {

namespace fs = std::filesystem;

// With the text and without it, of the same length.
const QByteArray kWith = "<a>Nadel</a>\n";
const QByteArray kWithout = "<a>Faden</a>\n";

fs::path fsPath(const widgets::NativeText& path)
{
#ifdef _WIN32
    return fs::path(path.toStdWString());
#else
    return fs::path(path.toStdString());
#endif
}

bool write(const fs::path& path, const QByteArray& content, std::ios::openmode mode = std::ios::trunc)
{
    std::ofstream out(path, std::ios::binary | std::ios::out | mode);
    out.write(content.constData(), content.size());
    return static_cast<bool>(out.flush());
}

// The ways a file's content changes under a remembered result: the one that
// holds the text after the change is `after`.
struct Change {
    QByteArray before;
    QByteArray after;
    std::function<bool(const fs::path& file, const QByteArray& after)> make;
};

bool appended(const fs::path& file, const QByteArray& after)
{
    return write(file, after.mid(kWithout.size()), std::ios::app);
}

bool rewritten(const fs::path& file, const QByteArray& after)
{
    return write(file, after);
}

// A new file put in its place.
bool replaced(const fs::path& file, const QByteArray& after)
{
    fs::path made = file;
    made += ".neu";
    std::error_code error;
    return write(made, after) && (fs::rename(made, file, error), !error);
}

// Another file, there before, renamed into its name.
bool renamedIn(const fs::path& file, const QByteArray&)
{
    std::error_code error;
    fs::rename(file.parent_path() / "vorher.tmp", file, error);
    return !error;
}

// The same size, and the time of its last change set back to what it was.
bool sameSizeSameTime(const fs::path& file, const QByteArray& after)
{
    std::error_code error;
    const fs::file_time_type was = fs::last_write_time(file, error);
    return !error && write(file, after) && (fs::last_write_time(file, was, error), !error);
}

void addChangeRows()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QByteArray>("other"); // vorher.tmp, renamed in
    QTest::addColumn<int>("way");

    QTest::newRow("text_appended_makes_a_hit") << kWithout << kWithout + kWith << QByteArray() << 0;
    QTest::newRow("text_removed_takes_a_hit_away") << kWith << kWithout << QByteArray() << 1;
    QTest::newRow("file_replaced_makes_a_hit") << kWithout << kWith << QByteArray() << 2;
    QTest::newRow("file_replaced_takes_a_hit_away") << kWith << kWithout << QByteArray() << 2;
    QTest::newRow("other_file_renamed_in_makes_a_hit") << kWithout << kWith << kWith << 3;
    QTest::newRow("other_file_renamed_in_takes_a_hit_away") << kWith << kWithout << kWithout << 3;
    QTest::newRow("same_size_same_time_makes_a_hit") << kWithout << kWith << QByteArray() << 4;
    QTest::newRow("same_size_same_time_takes_a_hit_away") << kWith << kWithout << QByteArray() << 4;
}

bool change(int way, const fs::path& file, const QByteArray& after)
{
    static const std::function<bool(const fs::path&, const QByteArray&)> ways[] = {appended, rewritten, replaced,
                                                                                   renamedIn, sameSizeSameTime};
    return ways[way](file, after);
}

// The folder's entries of these names, in the order a run takes them.
QList<widgets::NativeText> inListingOrder(const widgets::NativeText& folder, const QList<widgets::NativeText>& names)
{
    QList<widgets::NativeText> ordered;
    for (const widgets::NativeText& name : nameOrder(folder)) {
        if (names.contains(name))
            ordered << name;
    }
    return ordered;
}

widgets::NativeText nt(const char* name)
{
#ifdef _WIN32
    return QString::fromLatin1(name);
#else
    return QByteArray(name);
#endif
}

// What a window shows: the rows with their pieces, the status texts, the
// errors.
struct Shown {
    QList<widgets::NativeText> names;
    QStringList pieces;
    QString state;
    QString count;
    QStringList errors;
    friend bool operator==(const Shown&, const Shown&) = default;
};

Shown shown(const TForm1& form, const ErrorBoxes& boxes)
{
    QStringList pieces;
    for (int row = 1; row < form.StringGrid1->rowCount(); ++row)
        pieces << form.StringGrid1->piece(row);
    return {rows(form), pieces, panel(form, 1), panel(form, 2), boxes.texts};
}

Shown fullRun(const QString& text)
{
    const platform::ScopedRestore<bool> full(narrowingOn(), false);
    ErrorBoxes boxes;
    TForm1 form;
    TForm1* const was = Form1;
    Form1 = &form;
    form.Edit1->setText(text);
    Form1 = was;
    return shown(form, boxes);
}

// How QCOMPARE shows it (found by its namespace).
char* toString(const Shown& s)
{
    QStringList names;
    for (const widgets::NativeText& name : s.names)
        names << widgets::decodeName(name);
    return QTest::toString(
        QStringLiteral("[%1] %2 / %3 / errors [%4]")
            .arg(names.join(QStringLiteral(", ")), s.state, s.count, s.errors.join(QStringLiteral(", "))));
}

#ifndef _WIN32
// Until every file of the folder is older than the window in which its
// stamp could miss a change (a FUSE file system's is the coarse one).
void ageFiles(const QString& folder, std::chrono::milliseconds by)
{
    QElapsedTimer since;
    since.start();
    const auto newest = [&] {
        std::int64_t latest = 0;
        for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files)) {
            struct stat st {};
            if (::stat(QFile::encodeName(info.filePath()).constData(), &st) == 0)
                latest =
                    std::max<std::int64_t>(latest, std::int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec);
        }
        return latest;
    };
    const std::int64_t latest = newest();
    QTRY_VERIFY_WITH_TIMEOUT(platform::fileClockNow() - latest > std::chrono::nanoseconds(by).count(), 10000);
}
#endif

} // namespace

class tst_TypingOn : public QObject {
    Q_OBJECT
private slots:
    void init() { StopRequested = SearchFinished = SearchRunning = false; }

    void changeBetweenKeystrokes_data() { addChangeRows(); }
    void changeBetweenKeystrokes();
    void backspaceAfterChange_data();
    void backspaceAfterChange();
    void knownEntriesAreNotOpened();
#ifndef _WIN32
    void entryThatFailedBefore();
    void fileChangedThroughAnotherLink();
    void folderOnFuse_data()
    {
        addChangeRows();
    }
    void folderOnFuse();
    void watchThatOverflowed();
#endif
};

// "Nadel", a backspace to "Nade", a change to a.xml, "Nadel" again: the run
// for "Nadel" shows a.xml as it is now, not as the earlier runs found it.
void tst_TypingOn::changeBetweenKeystrokes()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QByteArray, other);
    QFETCH(int, way);
    ErrorBoxes boxes;
    Session s;
    s.file(nt("a.xml"), before);
    s.file(nt("b.xml"), kWith);
    s.file(nt("c.xml"), "<c>Heu</c>\n");
    if (!other.isEmpty())
        s.file(nt("vorher.tmp"), other);
    TForm1& form = s.start();

    form.Edit1->setText(QStringLiteral("Nadel"));
    form.Edit1->setText(QStringLiteral("Nade"));
    QVERIFY(change(way, fsPath(s.path(nt("a.xml"))), after));
    form.Edit1->setText(QStringLiteral("Nadel"));

    const Shown now = shown(form, boxes);
    QCOMPARE(now, fullRun(QStringLiteral("Nadel")));
    QCOMPARE(now.names,
             inListingOrder(s.folder, after.contains("Nadel") ? QList{nt("a.xml"), nt("b.xml")} : QList{nt("b.xml")}));
    QCOMPARE(now.state, QStringLiteral("Suche abgeschlossen"));
}

void tst_TypingOn::backspaceAfterChange_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("hit_made") << kWithout << kWith;
    QTest::newRow("hit_taken_away") << kWith << kWithout;
}

// "Nade", "Nadel", a change, a backspace to "Nade": the text of a complete
// run before, whose results are known, shows the change.
void tst_TypingOn::backspaceAfterChange()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    ErrorBoxes boxes;
    Session s;
    s.file(nt("a.xml"), before);
    s.file(nt("b.xml"), "<b>Nadeln</b>\n");
    TForm1& form = s.start();

    form.Edit1->setText(QStringLiteral("Nade"));
    form.Edit1->setText(QStringLiteral("Nadel"));
    QVERIFY(rewritten(fsPath(s.path(nt("a.xml"))), after));
    form.Edit1->setText(QStringLiteral("Nade"));

    const Shown now = shown(form, boxes);
    QCOMPARE(now, fullRun(QStringLiteral("Nade")));
    QCOMPARE(now.names.contains(nt("a.xml")), after.contains("Nade"));
    QCOMPARE(now.count, count(after.contains("Nade") ? 2 : 1));
}

// The runs leave unread what they know: after a run for "Nadel", one for
// "Nadelx" opens only the files that held "Nadel", a backspace to "Nadel"
// opens none, and nor does the empty field, which nothing is found in. What
// they show is what every file read shows.
void tst_TypingOn::knownEntriesAreNotOpened()
{
    Session s;
    for (int i = 0; i < 20; ++i)
        s.file(nt(QByteArray("f" + QByteArray::number(10 + i) + ".xml").constData()), i % 5 == 0 ? kWith : kWithout);
    TForm1& form = s.start();
    form.Edit1->setText(QStringLiteral("Nadel"));
    const QList<widgets::NativeText> hits = rows(form);
    QCOMPARE(hits.size(), 4);

    {
        OpenRecorder opens;
        form.Edit1->clear();
        QCOMPARE(rows(form), QList<widgets::NativeText>{});
        QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
        QCOMPARE(panel(form, 2), count(0));
        QCOMPARE(opens.opened(), QList<widgets::NativeText>{});
    }
    {
        OpenRecorder opens;
        form.Edit1->setText(QStringLiteral("Nadelx"));
        QCOMPARE(rows(form), QList<widgets::NativeText>{});
        QList<widgets::NativeText> expected;
        for (const widgets::NativeText& name : hits)
            expected << s.path(name);
        QList<widgets::NativeText> opened = opens.opened();
        std::sort(opened.begin(), opened.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(opened, expected);
    }
    {
        OpenRecorder opens;
        form.Edit1->setText(QStringLiteral("Nadel"));
        QCOMPARE(rows(form), hits);
        QCOMPARE(panel(form, 2), count(4));
        QCOMPARE(opens.opened(), QList<widgets::NativeText>{});
    }
    // The pieces of the hits it knows are those a read shows.
    const ErrorBoxes boxes;
    QCOMPARE(shown(form, boxes), fullRun(QStringLiteral("Nadel")));
    QCOMPARE(form.StringGrid1->piece(1), QStringLiteral("<a>Nadel</a>"));
}

#ifndef _WIN32
// A file that held the text is put out of reach (a link whose target is
// gone): the run raises its error in its place, and the next one, though
// its text narrows the last, reads it again and raises it again. Once it is
// a file again, it is found.
void tst_TypingOn::entryThatFailedBefore()
{
    ErrorBoxes boxes;
    Session s;
    s.file("a.xml", kWith);
    s.file("b.xml", kWith);
    s.file("c.xml", kWith);
    TForm1& form = s.start();
    form.Edit1->setText(QStringLiteral("Nade"));
    form.Edit1->setText(QStringLiteral("Nadel"));
    const QList<QByteArray> order = rows(form);
    QCOMPARE(order.size(), 3);

    const QByteArray broken = order.at(1);
    QVERIFY(::unlink(s.path(broken).constData()) == 0);
    QVERIFY(::symlink("weg.xml", s.path(broken).constData()) == 0);
    // Found before it: the entries the run takes first.
    const QList<QByteArray> now = nameOrder(s.folder);
    const QList<QByteArray> before = now.mid(0, now.indexOf(broken));
    for (const char* text : {"Nade", "Nadel"}) {
        form.Edit1->setText(QString::fromLatin1(text));
        const Shown after = shown(form, boxes);
        boxes.texts.clear();
        QCOMPARE(after, fullRun(QString::fromLatin1(text)));
        QCOMPARE(after.errors, QStringList{QStringLiteral("Datei nicht gefunden.")});
        QCOMPARE(after.names, before);
        QCOMPARE(after.state, QStringLiteral("Suche wegen Fehler abgebrochen"));
    }

    QVERIFY(::unlink(s.path(broken).constData()) == 0);
    s.file(broken, kWith);
    form.Edit1->setText(QStringLiteral("Nade"));
    QCOMPARE(rows(form), order);
    QCOMPARE(boxes.texts, QStringList{});
}

// A file with a second link in another folder is changed through that one,
// which the folder's watch does not see: its stamp does.
void tst_TypingOn::fileChangedThroughAnotherLink()
{
    ErrorBoxes boxes;
    Session s;
    QTemporaryDir elsewhere;
    s.file("a.xml", kWithout);
    s.file("b.xml", kWith);
    const QByteArray other = QFile::encodeName(elsewhere.filePath(QStringLiteral("anders.xml")));
    QVERIFY(::link(s.path("a.xml").constData(), other.constData()) == 0);
    // Older than the tick in which a change would not show in its times.
    ageFiles(QFile::decodeName(s.folder), std::chrono::milliseconds(search::FolderMemory::kFineWindow / 1000000));
    TForm1& form = s.start();

    form.Edit1->setText(QStringLiteral("Nadel"));
    QCOMPARE(rows(form), QList<QByteArray>{"b.xml"});
    form.Edit1->setText(QStringLiteral("Nade"));
    QVERIFY(appended(fs::path(other.toStdString()), kWithout + kWith));
    form.Edit1->setText(QStringLiteral("Nadel"));
    QCOMPARE(rows(form), inListingOrder(s.folder, {"a.xml", "b.xml"}));
    QCOMPARE(shown(form, boxes), fullRun(QStringLiteral("Nadel")));

    QVERIFY(write(fs::path(other.toStdString()), kWithout));
    form.Edit1->setText(QStringLiteral("Nade"));
    QCOMPARE(rows(form), QList<QByteArray>{"b.xml"});
}

// On FUSE no change is told: each entry's stamp is compared instead, and
// the unchanged ones are not opened.
void tst_TypingOn::folderOnFuse()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QByteArray, other);
    QFETCH(int, way);
    const CwdGuard cwd;
    QTemporaryDir source;
    const auto in = [&](const char* name) { return QFile::encodeName(source.filePath(QString::fromLatin1(name))); };
    QVERIFY(writeFile(in("a.xml"), before));
    QVERIFY(writeFile(in("b.xml"), kWith));
    QVERIFY(writeFile(in("c.xml"), "<c>Heu</c>\n"));
    if (!other.isEmpty())
        QVERIFY(writeFile(in("vorher.tmp"), other));
    // A share's stamps are trusted only well after the files' last change.
    const platform::ScopedRestore<std::int64_t> window(search::FolderMemory::coarseWindow(), 300'000'000);
    ageFiles(source.path(), std::chrono::milliseconds(400));
    FAULTFS_MOUNT_OR_QSKIP(mount, QFile::encodeName(source.path()).toStdString(), "");
    QVERIFY(QDir::setCurrent(QString::fromStdString(mount.mountPoint())));
    ErrorBoxes boxes;
    {
        TForm1 form;
        Form1 = &form;
        form.Edit1->setText(QStringLiteral("Nadel"));
        form.Edit1->setText(QStringLiteral("Nade"));
        QVERIFY(change(way, fs::path(in("a.xml").toStdString()), after));
        mount.traffic();
        form.Edit1->setText(QStringLiteral("Nadel"));
        const std::map<std::string, double> served = mount.traffic();
        const Shown now = shown(form, boxes);
        Form1 = nullptr;

        QCOMPARE(now, fullRun(QStringLiteral("Nadel")));
        QCOMPARE(
            now.names,
            inListingOrder(QByteArray::fromStdString(mount.mountPoint()),
                           after.contains("Nadel") ? QList<QByteArray>{"a.xml", "b.xml"} : QList<QByteArray>{"b.xml"}));
        // a.xml, which changed: the others' stamps held.
        QVERIFY(served.count("open") != 0);
        QCOMPARE(served.at("open"), 1.0);
    }
    QCoreApplication::processEvents();
}

// More changes than the watch holds come between two keystrokes, the last
// of them to a.xml: lost with the others, it is found all the same.
void tst_TypingOn::watchThatOverflowed()
{
    ErrorBoxes boxes;
    Session s;
    s.file("a.xml", kWithout);
    s.file("b.xml", kWith);
    s.file("flut1.tmp", "");
    s.file("flut2.tmp", "");
    QFile bound(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    QVERIFY(bound.open(QIODevice::ReadOnly));
    const long events = bound.readAll().trimmed().toLong();
    QVERIFY(events > 0);
    TForm1& form = s.start();
    form.Edit1->setText(QStringLiteral("Nadel"));
    QCOMPARE(rows(form), QList<QByteArray>{"b.xml"});
    form.Edit1->setText(QStringLiteral("Nade"));

    // Two files in turn: the same event twice in a row would count once.
    const QByteArray flood[] = {s.path("flut1.tmp"), s.path("flut2.tmp")};
    for (long i = 0; i <= events; ++i)
        QVERIFY(::utimensat(AT_FDCWD, flood[i % 2].constData(), nullptr, 0) == 0);
    QVERIFY(appended(fs::path(s.path("a.xml").toStdString()), kWithout + kWith));
    form.Edit1->setText(QStringLiteral("Nadel"));
    QCOMPARE(rows(form), inListingOrder(s.folder, {"a.xml", "b.xml"}));
    QCOMPARE(shown(form, boxes), fullRun(QStringLiteral("Nadel")));
}
#endif

QTEST_MAIN(tst_TypingOn)
#include "tst_TypingOn.moc"
