#include "platform/desktop/ShellOpen.h"
#include "platform/widgets/ErrorBox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>
#include <QtTest>

// Receives the URLs QDesktopServices hands to the handler for "file".
class UrlReceiver : public QObject {
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls << url; }
};

class tst_ShellOpen : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaultProgramGetsExactUrl_data();
    void defaultProgramGetsExactUrl();
    void hookTakesDefaultOpen();
    void noProgramChoiceMessage();

private:
    UrlReceiver receiver_;
};

void tst_ShellOpen::init()
{
    receiver_.urls.clear();
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &receiver_, "open");
}

void tst_ShellOpen::cleanup()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void tst_ShellOpen::defaultProgramGetsExactUrl_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("encoded");

    QTest::addRow("plain") << QByteArray("/data/a.xml") << QByteArray("file:///data/a.xml");
    QTest::addRow("blank, hash, question mark, percent")
        << QByteArray("/data/a b#c?d%e.xml") << QByteArray("file:///data/a%20b%23c%3Fd%25e.xml");
    QTest::addRow("umlaut") << QByteArray("/data/\xc3\xa4.xml") << QByteArray("file:///data/%C3%A4.xml");
    QTest::addRow("invalid UTF-8") << QByteArray("/data/\xff\xfe.xml") << QByteArray("file:///data/%FF%FE.xml");
}

void tst_ShellOpen::defaultProgramGetsExactUrl()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, encoded);

    platform::openWithDefaultProgram(path);
    QCOMPARE(receiver_.urls.size(), 1);
    const QUrl url = receiver_.urls.front();
    QVERIFY(url.isLocalFile());
    QCOMPARE(url.toEncoded(), encoded);
    QCOMPARE(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()), path);
}

void tst_ShellOpen::hookTakesDefaultOpen()
{
    QList<QPair<platform::OpenMode, QByteArray>> calls;
    {
        const platform::ScopedRestore hook(platform::shellOpenHook(),
                                           [&calls](platform::OpenMode mode, const QByteArray& path) {
                                               calls.append({mode, path});
                                           });
        platform::openWithDefaultProgram("/data/\xff.xml");
        QCOMPARE(calls,
                 (QList<QPair<platform::OpenMode, QByteArray>>{{platform::OpenMode::Default, "/data/\xff.xml"}}));
        QVERIFY(receiver_.urls.isEmpty());
    }
    platform::openWithDefaultProgram("/data/a.xml");
    QCOMPARE(receiver_.urls.size(), 1);
}

void tst_ShellOpen::noProgramChoiceMessage()
{
    QWidget window;
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QString text;
    QString caption;
    QWidget* parent = nullptr;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        poll.stop();
        text = box->text();
        caption = box->windowTitle();
        parent = box->parentWidget();
        icon = box->icon();
        QTest::keyClick(box, Qt::Key_Return);
    });
    poll.start(10);
    platform::showNoProgramChoice();

    QCOMPARE(text, QStringLiteral("Es ist keine Programmauswahl verfügbar."));
    QCOMPARE(caption, platform::applicationTitle());
    QCOMPARE(parent, &window);
    QCOMPARE(icon, QMessageBox::Information);
}

QTEST_MAIN(tst_ShellOpen)
#include "tst_ShellOpen.moc"
