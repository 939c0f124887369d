// The window on every screen: text of several sizes (font DPI), several
// device scale factors and screen sizes. Each case starts this program again
// on an offscreen screen of that size; there the window is built and shown,
// checked, and drawn into an image kept in the build's artifacts, its status
// panels showing their widest texts.

#include "support/LayoutCheck.h"
#include "support/WindowFixtures.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace support;

namespace {

// In the started program: the window's problems on stdout, one a line.
int probe(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QTemporaryDir folder;
    QDir::setCurrent(folder.path());
    TForm1 form;
    Form1 = &form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        std::puts("window not shown");
    for (const QString& problem : layoutProblems(form) + statusTextProblems(form))
        std::puts(qPrintable(problem));
    const QRect g = form.geometry();
    std::printf("geometry %dx%d at %d,%d font %d\n", g.width(), g.height(), g.x(), g.y(), form.fontMetrics().height());
    form.grab().save(qEnvironmentVariable("SUCH_SCALING_PROBE"));
    Form1 = nullptr;
    return 0;
}

} // namespace

class tst_WindowScaling : public QObject {
    Q_OBJECT
private slots:
    void everyScreen_data();
    void everyScreen();
};

void tst_WindowScaling::everyScreen_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QSize>("screen");
    for (const int dpi : {96, 120, 144, 192})
        for (const char* scale : {"1", "1.5", "2"})
            for (const QSize screen : {QSize(1280, 900), QSize(1920, 1080), QSize(2560, 1600)})
                QTest::addRow("dpi%d_scale%s_%dx%d", dpi, scale, screen.width(), screen.height())
                    << dpi << QString::fromLatin1(scale) << screen;
}

void tst_WindowScaling::everyScreen()
{
    QFETCH(int, dpi);
    QFETCH(QString, scale);
    QFETCH(QSize, screen);

    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile json(config);
    QVERIFY(json.open(QIODevice::WriteOnly));
    // The screen's DPI sizes the fonts, as QT_FONT_DPI does on X11; with the
    // base DPI the same, it is no scale factor of its own.
    json.write(QStringLiteral(R"({"screens": [{"name": "probe", "x": 0, "y": 0, "width": %1, "height": %2,
                                  "logicalDpi": %3, "logicalBaseDpi": %3, "dpr": 1}]})")
                   .arg(screen.width())
                   .arg(screen.height())
                   .arg(dpi)
                   .toUtf8());
    json.close();
    // Absolute: the probe runs in another folder (on Windows, on another drive).
    const QDir artifacts(QFileInfo(QStringLiteral(ARTIFACTS_DIR)).absoluteFilePath());
    QVERIFY(artifacts.mkpath(QStringLiteral(".")));
    const QString image = artifacts.filePath(QStringLiteral("window-%1.png").arg(QTest::currentDataTag()));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Relative to the probe's working folder: a Windows path's drive colon
    // would end the platform's option.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=screen.json"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    env.insert(QStringLiteral("SUCH_SCALING_PROBE"), image);
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(dir.path());
    program.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 0);
    QStringList lines = QString::fromLocal8Bit(program.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(!lines.isEmpty() && lines.last().startsWith(QStringLiteral("geometry")),
             qPrintable(QString::fromLocal8Bit(program.readAllStandardError())));
    qInfo("%s", qPrintable(lines.takeLast()));
    QVERIFY2(lines.isEmpty(), qPrintable(lines.join(QStringLiteral("; "))));
    QVERIFY(QFile::exists(image));
}

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsSet("SUCH_SCALING_PROBE"))
        return probe(argc, argv);
    QApplication application(argc, argv);
    tst_WindowScaling test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_WindowScaling.moc"
