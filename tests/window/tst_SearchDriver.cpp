// The search driver (bench/search_driver), which measurements rely on, runs
// the same search as the window: for every case both list the same names
// and show the same status texts.

#include "support/WindowFixtures.h"

#include <QProcess>

#include <fcntl.h>
#include <unistd.h>

using namespace support;

namespace {

// What one run came to, from either side, so the two can be compared field by field. Names stay
// raw bytes, since a file name need not be valid text in any encoding.
struct Result {
    QList<QByteArray> names;
    QString state;
    QString count;
};

// The driver started in the process's current folder over FOLDER ".".
Result driverResult(const QByteArray& text)
{
    QProcess driver;
    driver.start(QStringLiteral(SEARCH_DRIVER), {QStringLiteral("."), QString::fromLocal8Bit(text)});
    // A driver that does not start, hangs for 60 seconds or exits with an error yields its error
    // output as the state. The comparison with the window's state then fails and shows that
    // output.
    if (!driver.waitForFinished(60000) || driver.exitCode() != 0)
        return {{}, QStringLiteral("driver failed: ") + QString::fromLocal8Bit(driver.readAllStandardError()), {}};
    Result r;
    for (const QByteArray& line : driver.readAllStandardOutput().split('\n')) {
        // The prefix is 8 characters long, so "panel1: Suche abgeschlossen" leaves "Suche
        // abgeschlossen". A line without a known prefix counts as a name, and the empty piece
        // after the last line break is dropped.
        if (line.startsWith("panel1: "))
            r.state = QString::fromLocal8Bit(line.mid(8));
        else if (line.startsWith("panel2: "))
            r.count = QString::fromLocal8Bit(line.mid(8));
        else if (!line.isEmpty())
            r.names << line;
    }
    return r;
}

// The window started in the process's current folder, the text typed.
Result windowResult(const QByteArray& text)
{
    TForm1 form;
    Form1 = &form;
    // Setting an empty text on an edit that is already empty changes nothing and would start no
    // run. Typing one character and deleting it makes the change to empty text.
    if (text.isEmpty()) {
        QTest::keyClicks(form.Edit1, QStringLiteral("x"));
        QTest::keyClick(form.Edit1, Qt::Key_Backspace);
    } else {
        form.Edit1->setText(QString::fromLocal8Bit(text));
    }
    Result r{rows(form), panel(form, 1), panel(form, 2)};
    // The form is a local that ends with this function, so the global pointer must not outlive it.
    Form1 = nullptr;
    return r;
}

// One line to the driver in --stdin mode and what it answered up to "done".
Result typed(QProcess& driver, const QByteArray& text)
{
    driver.write(text + "\n");
    QByteArray answer;
    // The answer may arrive in pieces, so reading goes on until the closing line is there. The 60
    // seconds apply to each wait; on a timeout or exit, whatever has come so far is parsed.
    while (!answer.endsWith("done\n") && driver.waitForReadyRead(60000))
        answer += driver.readAllStandardOutput();
    Result r;
    for (const QByteArray& line : answer.split('\n')) {
        if (line.startsWith("panel1: "))
            r.state = QString::fromLocal8Bit(line.mid(8));
        else if (line.startsWith("panel2: "))
            r.count = QString::fromLocal8Bit(line.mid(8));
        else if (line.startsWith("error: "))
            r.state += QStringLiteral(" / ") + QString::fromLocal8Bit(line.mid(7));
        else if (!line.isEmpty() && !line.startsWith("run_ms: ") && !line.startsWith("rss_kib: ") && line != "done")
            r.names << line;
    }
    return r;
}

} // namespace

// The first case starts a new driver for each text and holds it against the window; the second
// keeps one driver alive over several texts and checks against fixed results.
class tst_SearchDriver : public QObject {
    Q_OBJECT
private slots:
    void agreesWithTheWindow_data();
    void agreesWithTheWindow();
    void typesLineByLine();
};

void tst_SearchDriver::agreesWithTheWindow_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("removeFolder");
    QTest::addColumn<QList<QByteArray>>("expected");

    QTest::addRow("matching_files") << QByteArray("nadel") << false << QList<QByteArray>{"a.xml"};
    QTest::addRow("empty_text_runs_too") << QByteArray() << false << QList<QByteArray>{};
    QTest::addRow("removed_folder_is_not_searched") << QByteArray("nadel") << true << QList<QByteArray>{};
}

void tst_SearchDriver::agreesWithTheWindow()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, removeFolder);
    QFETCH(QList<QByteArray>, expected);

    const KeepCurrentFolder keep;
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + "/such";
    QVERIFY(makeDir(folder));
    QVERIFY(writeFile(folder + "/a.xml", "<nadel/>"));
    QVERIFY(writeFile(folder + "/b.xml", "<heu/>"));
    // The current folder belongs to the whole process: the form starts in it and the driver
    // inherits it, which is why the driver can be given just ".".
    QCOMPARE(::chdir(folder.constData()), 0);
    if (removeFolder)
        QVERIFY(removeTree(folder));

    // The window is checked against the expected values first, so a later mismatch points to the
    // driver.
    const Result window = windowResult(text);
    const Result driver = driverResult(text);
    QCOMPARE(window.names, expected);
    QCOMPARE(window.state, QStringLiteral("Suche abgeschlossen"));
    QCOMPARE(window.count, count(int(expected.size())));
    QCOMPARE(driver.names, window.names);
    QCOMPARE(driver.state, window.state);
    QCOMPARE(driver.count, window.count);
}

// --stdin: one run a line in one process, as the window makes them, which
// sees the files as they are at each line.
void tst_SearchDriver::typesLineByLine()
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    QVERIFY(writeFile(folder + "/a.xml", "<a>Nadel</a>\n"));
    QVERIFY(writeFile(folder + "/b.xml", "<b>Faden</b>\n"));
    QProcess driver;
    driver.start(QStringLiteral(SEARCH_DRIVER), {QStringLiteral("--stdin"), dir.path()});
    QVERIFY(driver.waitForStarted());

    Result r = typed(driver, "Nadel");
    QCOMPARE(r.names, QList<QByteArray>{"a.xml"});
    QCOMPARE(r.state, QStringLiteral("Suche abgeschlossen"));
    QCOMPARE(typed(driver, "Nade").names, QList<QByteArray>{"a.xml"});
    // The new content is written under a name that does not end in .xml, then renamed over b.xml,
    // so the driver meets a different file under a known name.
    QVERIFY(writeFile(folder + "/b.xml.neu", "<b>Nadel</b>\n"));
    QCOMPARE(::rename(folder + "/b.xml.neu", folder + "/b.xml"), 0);
    r = typed(driver, "Nadel");
    QCOMPARE(r.names, nameOrder(folder));
    QCOMPARE(r.count, count(2));
    // An empty line is a run with empty text, not the end of input; that comes with closing the
    // write channel below.
    r = typed(driver, "");
    QCOMPARE(r.names, QList<QByteArray>{});
    QCOMPARE(r.state, QStringLiteral("Suche abgeschlossen"));

    driver.closeWriteChannel();
    QVERIFY(driver.waitForFinished(60000));
    QCOMPARE(driver.exitCode(), 0);
}

QTEST_MAIN(tst_SearchDriver)
#include "tst_SearchDriver.moc"
