// One search run over real folders: what is listed, in which order, and what
// the status bar says while and after it runs.

#include "platform/Folders.h"
#include "search/feed/FileFeed.h"
#include "support/CallsOverride.h"
#include "support/EncodingCases.h"
#include "support/NameOrderCases.h"
#include "support/SystemText.h"
#include "support/WindowFixtures.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMap>
#include <QSignalSpy>

#include <algorithm>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace support;
using widgets::NativeText;

// Names and contents.
using Files = QList<QPair<NativeText, QByteArray>>;

class tst_SearchRun : public QObject {
    Q_OBJECT
private slots:
    void init() { StopRequested = SearchFinished = SearchRunning = false; }

    void listsMatchingFiles_data();
    void listsMatchingFiles();
    void encodings_data();
    void encodings();
    void pastedTextInEveryEncoding();
    void threeMatchesInOrder();
    void piecesShowWhereTheTextIs();
    void rowsInNameOrder();
    void errorAtItsPlaceInNameOrder();
    void emptySearchText();
    void nonRegularEntriesPassedOver();
    void folderPrefix();
    void nonUtf8Name();
    void vanishedFile();
    void accessErrorThroughSeam();
    void opensReadOnly();
};

void tst_SearchRun::listsMatchingFiles_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<NativeText>>("expected");

    using F = Files;
    QTest::addRow("no entry") << F{} << QByteArray("a") << QList<NativeText>{};
    QTest::addRow("only other names") << F{{"a.txt", "abc"}, {"xml", "abc"}, {"a.xml.bak", "abc"}} << QByteArray("abc")
                                      << QList<NativeText>{};
    QTest::addRow("upper-case extension")
        << F{{"A.XML", "<a>abc</a>"}} << QByteArray("abc") << QList<NativeText>{"A.XML"};
    QTest::addRow("hidden file") << F{{".h.xml", "abc"}} << QByteArray("abc") << QList<NativeText>{".h.xml"};
    QTest::addRow("case-sensitive") << F{{"a.xml", "ABC"}} << QByteArray("abc") << QList<NativeText>{};
    QTest::addRow("match after an empty line")
        << F{{"a.xml", "x\n\nabc\n"}} << QByteArray("abc") << QList<NativeText>{"a.xml"};
    QTest::addRow("last line without break")
        << F{{"a.xml", "x\r\nyy abc"}} << QByteArray("abc") << QList<NativeText>{"a.xml"};
    QTest::addRow("cut by ctrl-z") << F{{"a.xml",
                                         "x\x1a"
                                         "abc\n"}}
                                   << QByteArray("abc") << QList<NativeText>{};
#ifdef _WIN32
    // The ANSI code page's bytes for the text, as files written there hold it.
    QTest::addRow("umlaut in the ANSI code page") << F{{"a.xml",
                                                        "<t>Gr\xfc\xdf"
                                                        "e</t>"}}
                                                  << QByteArray("Grüße") << QList<NativeText>{"a.xml"};
#endif
    QTest::addRow("umlaut in UTF-8") << F{{"a.xml", "<t>Grüße</t>"}} << QByteArray("Grüße")
                                     << QList<NativeText>{"a.xml"};
    QTest::addRow("empty file") << F{{"a.xml", ""}} << QByteArray("a") << QList<NativeText>{};
}

void tst_SearchRun::listsMatchingFiles()
{
    QFETCH(Files, files);
    QFETCH(QByteArray, text);
    QFETCH(QList<NativeText>, expected);

    Session s;
    for (const auto& [name, content] : files)
        s.file(name, content);
    ErrorBoxes boxes;
    TForm1& form = s.start();
    form.Edit1->setText(QString::fromUtf8(text));

    QCOMPARE(rows(form), expected);
    QCOMPARE(form.StringGrid1->rowCount(), std::max<int>(2, int(expected.size()) + 1));
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
    QCOMPARE(panel(form, 2), count(int(expected.size())));
    QCOMPARE(form.StringGrid1->headerText(), QStringLiteral("Dateiname"));
    QVERIFY(!SearchRunning);
    QVERIFY(SearchFinished);
    QVERIFY(boxes.texts.isEmpty());
}

// The text is found as characters in each file's own encoding, and as the
// system's bytes in every file that writes ASCII as ASCII.
void tst_SearchRun::encodings_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("listed");
    for (const EncodingCase& c : encodingCases()) {
        if (const std::optional<bool> listed = listedHere(c))
            QTest::addRow("%s", c.name) << QByteArray::fromStdString(c.content) << QString::fromStdString(c.text)
                                        << *listed;
    }
}

void tst_SearchRun::encodings()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, text);
    QFETCH(bool, listed);

    Session s;
    s.file("datei.xml", content);
    ErrorBoxes boxes;
    TForm1& form = s.start();
    form.Edit1->setText(text);

    QCOMPARE(rows(form), listed ? QList<NativeText>{"datei.xml"} : QList<NativeText>{});
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
    QVERIFY(boxes.texts.isEmpty());
}

// Pasted, a text with umlauts finds the file that holds it in UTF-8 as well
// as those in windows-1252 and UTF-16.
void tst_SearchRun::pastedTextInEveryEncoding()
{
    Session s;
    s.file("utf8.xml", "<t>Größe</t>\n");
    s.file("ansi.xml",
           QByteArray::fromStdString(encoded::declared("windows-1252",
                                                       "<t>Gr\xf6\xdf"
                                                       "e</t>\n")));
    s.file("utf16.xml", QByteArray::fromStdString(encoded::utf16(u"<t>Größe</t>\n", false, true)));
    s.file("andere.xml", "<t>Grosse</t>\n");
    ErrorBoxes boxes;
    TForm1& form = s.start();
    QGuiApplication::clipboard()->setText(QStringLiteral("Größe"));
    form.Edit1->setFocus();
    form.Edit1->paste();

    QCOMPARE(form.Edit1->text(), QStringLiteral("Größe"));
    QList<NativeText> found = rows(form);
    std::sort(found.begin(), found.end());
    QCOMPARE(found, (QList<NativeText>{"ansi.xml", "utf16.xml", "utf8.xml"}));
    QVERIFY(boxes.texts.isEmpty());
}

// Rows fill in name order, the count text leads each listing, and the end
// repeats the final count.
void tst_SearchRun::threeMatchesInOrder()
{
    Session s;
    for (const NativeText name : {"one.xml", "two.xml", "three.xml"})
        s.file(name, "<x>needle</x>\n");
    s.file("other.xml", "<x>hay</x>\n");
    const QList<NativeText> order = nameOrder(s.folder);
    QList<NativeText> expected;
    for (const NativeText& n : order)
        if (n != "other.xml")
            expected << n;

    TForm1& form = s.start();
    QStringList countTexts;
    QList<QList<NativeText>> shown;
    connect(form.StatusBar1, &widgets::StatusBar::panelTextChanged, this, [&](int p, const QString& t) {
        if (p == 2)
            countTexts << t;
    });
    // Names go in at paint passes and at the end, several at once: every
    // state of the grid is a beginning of the final list.
    const auto record = [&] { shown << rows(form); };
    connect(form.StringGrid1->model(), &QAbstractItemModel::dataChanged, this, record);
    connect(form.StringGrid1->model(), &QAbstractItemModel::rowsInserted, this, record);

    form.Edit1->setText(QStringLiteral("needle"));

    QCOMPARE(rows(form), expected);
    QCOMPARE(form.StringGrid1->rowCount(), 4);
    for (const QList<NativeText>& state : std::as_const(shown))
        QCOMPARE(state, expected.mid(0, state.size()));
    QCOMPARE(countTexts.first(), count(0));
    QCOMPARE(countTexts.last(), count(3));
    for (qsizetype i = 1; i < countTexts.size(); ++i)
        QVERIFY(countTexts[i - 1].split(' ').first().toInt() <= countTexts[i].split(' ').first().toInt());
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
    QCOMPARE(panel(form, 0), QString());
}

// A folder made in another order than name order, which the file system
// hashes in yet another: the rows come in name order, by the table of names
// written down in it. Windows (and wine) keeps no two names that differ in
// case alone, and no name that is not UTF-16.
void tst_SearchRun::rowsInNameOrder()
{
    QList<NativeText> expected;
    for (const OrderedName& name : namesInOrder()) {
#ifdef _WIN32
        if (!name.caseTwin && !name.notUtf8)
            expected << QString::fromStdString(name.bytes);
#else
        expected << QByteArray::fromStdString(name.bytes);
#endif
    }
    Session s;
    QList<NativeText> created = expected;
    std::reverse(created.begin(), created.end());
    std::rotate(created.begin(), created.begin() + created.size() / 3, created.end());
    for (const NativeText& name : std::as_const(created))
        s.file(name, "<x>Nadel</x>\n");
    s.file("heu.xml", "<x>Heu</x>\n");

    TForm1& form = s.start();
    form.Edit1->setText(QStringLiteral("Nadel"));
    QCOMPARE(rows(form), expected);
    QCOMPARE(panel(form, 2), count(int(expected.size())));
}

// An error comes at its place in name order: the rows before it are the
// names before it in that order, whatever order the folder was made in.
void tst_SearchRun::errorAtItsPlaceInNameOrder()
{
    Session s;
    for (const NativeText name : {"e.xml", "D.xml", "c.xml", "B.xml", "a.xml"})
        s.file(name, "abc");
    ErrorBoxes boxes;
    OpenRecorder opens;
    opens.failing << qMakePair(s.path("c.xml"), accessDenied);
    TForm1& form = s.start();
    form.Edit1->setText(QStringLiteral("abc"));
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("Dateizugriff verweigert.")});
    QCOMPARE(rows(form), (QList<NativeText>{"a.xml", "B.xml"}));
    QCOMPARE(panel(form, 2), count(2));
}

// An empty text lists nothing, and a new run first empties an earlier list.
// Each listed row carries the line it was found on, around the text, in the
// file's own encoding: its tooltip and what a screen reader describes it by.
void tst_SearchRun::piecesShowWhereTheTextIs()
{
    Session s;
    s.file("eins.xml", "<a>\n  <kunde>Müller &amp; Söhne</kunde>\n</a>\n");
    s.file("zwei.xml",
           QByteArray::fromStdString(encoded::utf16(u"<a>\r\n\t<ort>Müller, Köln</ort>\r\n</a>", false, true)));
    s.file("drei.xml", QByteArray::fromStdString(encoded::declared("ISO-8859-1", "<n>Herr M\xfcller</n>\n")));
    s.file("lang.xml", QByteArray(300, 'x') + "Müller" + QByteArray(300, 'y'));
    TForm1& form = s.start();
    form.Edit1->setText(QStringLiteral("Müller"));
    const QMap<NativeText, QString> expected{
        {"eins.xml", QStringLiteral("<kunde>Müller &amp; Söhne</kunde>")},
        {"zwei.xml", QStringLiteral("<ort>Müller, Köln</ort>")},
        {"drei.xml", QStringLiteral("<n>Herr Müller</n>")},
        {"lang.xml",
         QStringLiteral("…") + QString(40, u'x') + QStringLiteral("Müller") + QString(40, u'y') + QStringLiteral("…")}};
    QCOMPARE(form.StringGrid1->rowCount(), 5);
    for (int row = 1; row < 5; ++row) {
        const QModelIndex index = form.StringGrid1->model()->index(row - 1, 0);
        const QString piece = expected.value(form.StringGrid1->cell(row));
        QCOMPARE(index.data(Qt::ToolTipRole).toString(), piece);
        QCOMPARE(index.data(Qt::AccessibleDescriptionRole).toString(), piece);
    }
}

void tst_SearchRun::emptySearchText()
{
    Session s;
    s.file("a.xml", "abc\n");
    TForm1& form = s.start();
    QTest::keyClicks(form.Edit1, "a");
    QCOMPARE(rows(form), QList<NativeText>{"a.xml"});
    QTest::keyClick(form.Edit1, Qt::Key_Backspace);
    QCOMPARE(form.Edit1->text(), QString());
    QCOMPARE(rows(form), QList<NativeText>{});
    QCOMPARE(form.StringGrid1->rowCount(), 2);
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
    QCOMPARE(panel(form, 2), count(0));
}

// A folder, a FIFO and a link to a folder named *.xml (a folder on Windows)
// are neither opened nor listed nor an error; the files around them are
// searched as usual.
void tst_SearchRun::nonRegularEntriesPassedOver()
{
    Session s;
    QVERIFY(QDir(s.dir.path()).mkdir(QStringLiteral("dir.xml")));
#ifndef _WIN32
    QCOMPARE(::mkfifo(s.path("fifo.xml").constData(), 0600), 0);
    QCOMPARE(::symlink(s.path("dir.xml").constData(), s.path("link.xml").constData()), 0);
#endif
    s.file("a.xml", "abc");
    ErrorBoxes boxes;
    OpenRecorder opens;
    TForm1& form = s.start();
    form.Edit1->setText(QStringLiteral("abc"));
    QCOMPARE(rows(form), QList<NativeText>{"a.xml"});
    QCOMPARE(opens.opened(), QList<NativeText>{s.path("a.xml")});
    QVERIFY(boxes.texts.isEmpty());
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
}

// The folder and one separator; at the root of Linux just "/", at a drive's
// root on Windows two backslashes.
void tst_SearchRun::folderPrefix()
{
    Session s;
    TForm1& form = s.start();
    QCOMPARE(FolderPrefix, widgets::toNativeString(s.prefix()));
    const platform::NativeString root = platform::foldersDownTo(widgets::toNativeString(s.folder)).front().path;
    form.DirectoryListBox1->setDirectory(widgets::toNativeText(root));
#ifdef _WIN32
    QCOMPARE(FolderPrefix, root + L'\\');
    QVERIFY(FolderPrefix.ends_with(L":\\\\"));
#else
    QCOMPARE(FolderPrefix, std::string("/"));
#endif
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
}

// Names are kept as the directory gave them, even when not valid UTF-8 (on
// Windows: UTF-16, with letters no code page holds, in a name Windows
// allows).
void tst_SearchRun::nonUtf8Name()
{
    Session s;
#ifdef _WIN32
    const NativeText name = QStringLiteral("caf\u00e9 \u0141\u00f3d\u017a $(x) ;&%.xml");
#else
    const NativeText name("caf\xe9 \"$(x)\";\n.xml");
#endif
    s.file(name, "abc");
    TForm1& form = s.start();
    form.Edit1->setText(QStringLiteral("abc"));
    QCOMPARE(rows(form), QList<NativeText>{name});
}

// A file removed between listing and opening ends the run with the error
// box at its entry; the rows before it stay, and the next change runs
// normally.
void tst_SearchRun::vanishedFile()
{
    Session s;
    for (int i = 0; i < 20; ++i)
        s.file("f" + NativeText::number(i) + ".xml", "abc");
    const QList<NativeText> order = nameOrder(s.folder);
    ErrorBoxes boxes;
    TForm1& form = s.start();
    {
        BeforeOpen vanish(s.path(order[10]), [&] { QFile::remove(widgets::decodeName(s.path(order[10]))); });
        form.Edit1->setText(QStringLiteral("abc"));
    }

    QCOMPARE(boxes.texts, QStringList{QStringLiteral("Datei nicht gefunden.")});
    QCOMPARE(boxes.captions.value(0), widgets::applicationTitle());
    QCOMPARE(rows(form), order.mid(0, 10));
    QCOMPARE(panel(form, 1), QStringLiteral("Suche wegen Fehler abgebrochen"));
    QCOMPARE(panel(form, 2), count(10));
    QVERIFY(!SearchRunning);
    QVERIFY(!SearchFinished);

    form.Edit1->setText(QStringLiteral("ab"));
    QList<NativeText> left = order;
    left.removeAt(10);
    QCOMPARE(rows(form), left);
    QCOMPARE(panel(form, 1), QStringLiteral("Suche abgeschlossen"));
    QCOMPARE(boxes.texts.size(), 1);
}

void tst_SearchRun::accessErrorThroughSeam()
{
    Session s;
    s.file("a.xml", "abc");
    ErrorBoxes boxes;
    OpenRecorder opens;
    opens.failing << qMakePair(s.path("a.xml"), accessDenied);
    TForm1& form = s.start();
    form.Edit1->setText(QStringLiteral("abc"));
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("Dateizugriff verweigert.")});
    QCOMPARE(panel(form, 1), QStringLiteral("Suche wegen Fehler abgebrochen"));
    QCOMPARE(panel(form, 2), count(0));
    QCOMPARE(rows(form), QList<NativeText>{});
}

void tst_SearchRun::opensReadOnly()
{
    Session s;
    s.file("a.xml", "abc");
    support::CallsOverride restore;
#ifdef _WIN32
    static DWORD accessSeen = 0;
    static DWORD dispositionSeen = 0;
    platform::sys::calls().createFile = [](const wchar_t* path, DWORD access, DWORD share, DWORD disposition) {
        accessSeen = access;
        dispositionSeen = disposition;
        return platform::sys::realCalls().createFile(path, access, share, disposition);
    };
#else
    static int flagsSeen = -1;
    platform::sys::calls().openAt = [](int folder, const char* path, int flags) {
        flagsSeen = flags;
        return platform::sys::realCalls().openAt(folder, path, flags);
    };
#endif
    TForm1& form = s.start();
    form.Edit1->setText(QStringLiteral("abc"));
#ifdef _WIN32
    QCOMPARE(accessSeen, DWORD(GENERIC_READ));
    QCOMPARE(dispositionSeen, DWORD(OPEN_EXISTING));
#else
    QCOMPARE(flagsSeen & O_ACCMODE, O_RDONLY);
    QVERIFY(!(flagsSeen & (O_CREAT | O_TRUNC | O_APPEND)));
#endif
}

QTEST_MAIN(tst_SearchRun)
#include "tst_SearchRun.moc"
