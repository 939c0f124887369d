// The program choice with the program installed and nothing else: its own
// desktop entry is no program to open a file with, so in both modes the
// user is told that there is no program choice.

#include "desktop/ShellOpen.h"
#include "desktop/xdg/DesktopEntries.h"
#include "support/DesktopFixtures.h"
#include "support/WindowFixtures.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

using namespace support;

class tst_InstalledProgramChoice : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { StopRequested = SearchFinished = SearchRunning = false; }
    void noProgramChoice();

private:
    QTemporaryDir root_;
    QString prefix() const { return root_.path() + QLatin1String("/prefix"); }
};

void tst_InstalledProgramChoice::initTestCase()
{
    QVERIFY(root_.isValid());
    QProcess install;
    install.start(QStringLiteral(CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(BUILD_DIR), QStringLiteral("--prefix"), prefix()});
    QVERIFY(install.waitForFinished(60000));
    QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
}

void tst_InstalledProgramChoice::noProgramChoice()
{
    // A session as on a fresh system with only the program installed: its
    // prefix holds the only application folder, the MIME database beside it.
    const QString mime = root_.path() + QLatin1String("/mime-only");
    QVERIFY(QDir().mkpath(mime));
    QVERIFY(QFile::link(QStringLiteral("/usr/share/mime"), mime + QLatin1String("/mime")));
    for (const char* dir : {"/home-data", "/home-config", "/runtime"})
        QVERIFY(QDir().mkpath(root_.path() + QLatin1String(dir)));
    ScopedEnvironment env;
    env.set("XDG_DATA_HOME", QFile::encodeName(root_.path() + QLatin1String("/home-data")));
    env.set("XDG_DATA_DIRS", QFile::encodeName(prefix() + QLatin1String("/share:") + mime));
    env.set("XDG_CONFIG_HOME", QFile::encodeName(root_.path() + QLatin1String("/home-config")));
    env.set("XDG_CONFIG_DIRS", QFile::encodeName(root_.path() + QLatin1String("/home-config")));
    env.set("XDG_RUNTIME_DIR", QFile::encodeName(root_.path() + QLatin1String("/runtime")));
    env.set("PATH", QFile::encodeName(prefix() + QLatin1String("/bin")) + ":/usr/bin:/bin");
    env.unset("DBUS_SESSION_BUS_ADDRESS");

    // The installed entry is one that could be offered, were it not ours.
    const desktop::XdgEnvironment xdg = desktop::XdgEnvironment::fromProcess();
    QFile entry(prefix() + QLatin1String("/share/applications/") + QLatin1String(desktop::ownDesktopEntryId));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    QVERIFY(desktop::readDesktopEntry(entry.readAll(), xdg).has_value());
    QVERIFY(desktop::loadApplications(xdg).isEmpty());
    QCOMPARE(desktop::resolveProgramChoice().kind, desktop::ProgramChoiceKind::None);

    Session s;
    s.file("a.xml", "<a>Nadel</a>");
    TForm1& form = s.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Edit1->setText(QStringLiteral("Nadel"));
    QCOMPARE(rows(form), QList<QByteArray>{"a.xml"});
    QStringList shown;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&shown] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown << box->text();
            box->accept();
        }
    });
    poll.start(10);
    const QPoint row = form.StringGrid1->visualRect(form.StringGrid1->model()->index(0, 0)).center();
    for (QRadioButton* mode : {form.RadioButton1, form.RadioButton2}) {
        mode->setChecked(true);
        QTest::mouseDClick(form.StringGrid1->viewport(), Qt::LeftButton, {}, row);
    }
    const QString none = QStringLiteral("Es ist keine Programmauswahl verfügbar.");
    QCOMPARE(shown, (QStringList{none, none}));
}

QTEST_MAIN(tst_InstalledProgramChoice)
#include "tst_InstalledProgramChoice.moc"
