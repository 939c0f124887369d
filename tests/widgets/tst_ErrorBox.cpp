// The standard error box: its caption, its text, and the real box.

#include "widgets/ErrorBox.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// title and text check two text functions against tables of cases; realBox opens the box itself
// and reads it from a timer callback, since the call blocks while the box is open.
class tst_ErrorBox : public QObject {
    Q_OBJECT
private slots:
    void title_data();
    void title();
    void text_data();
    void text();
    void realBox();
};

void tst_ErrorBox::title_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    QTest::addRow("plain") << "/usr/bin/Suchprogramm"
                           << "Suchprogramm";
    QTest::addRow("upper case") << "/opt/SUCHPROGRAMM"
                                << "Suchprogramm";
    // The name ends at the first dot, not at the last: Such.programm.bin gives Such, without
    // programm.
    QTest::addRow("cut at first dot") << "/x/Such.programm.bin"
                                      << "Such";
    // The first character is taken as it is and the rest is lowered: the small s is not raised,
    // while the P becomes p.
    QTest::addRow("lower first stays") << "/x/suchProgramm"
                                       << "suchprogramm";
    QTest::addRow("umlaut") << "/x/ÄRGER.exe"
                            << "Ärger";
    QTest::addRow("one character") << "/x/Z"
                                   << "Z";
}

void tst_ErrorBox::title()
{
    QFETCH(QString, file);
    QFETCH(QString, title);
    QCOMPARE(widgets::applicationTitleFor(file), title);
}

void tst_ErrorBox::text_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::addRow("letter") << "Datei nicht gefunden"
                            << "Datei nicht gefunden.";
    QTest::addRow("digit") << "E/A-Fehler 32"
                           << "E/A-Fehler 32.";
    QTest::addRow("full stop") << "Fertig."
                               << "Fertig.";
    QTest::addRow("blank and comma stay") << "a,"
                                          << "a,";
    // The rows fit one rule: a stop is added when the last character's code is above the stop's.
    // The slash, 0x2F, lies just above 0x2E and gets one; the comma, 0x2C, does not.
    QTest::addRow("slash is above the stop") << "a/"
                                             << "a/.";
    QTest::addRow("empty") << ""
                           << "";
}

void tst_ErrorBox::text()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(widgets::errorBoxText(message), shown);
}

// The box is modal, critical, with one OK button and the title as caption.
void tst_ErrorBox::realBox()
{
    QWidget owner;
    widgets::setErrorBoxOwner(&owner);
    // Start values that differ from the expected ones, so that the checks at the end fail if the
    // callback never ran.
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    bool modal = false;
    bool wideEnough = false;
    // Queued before the call: showErrorBox does not return until the box is closed, and the event
    // loop it runs meanwhile calls this.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = int(box->buttons().size());
        modal = box->isModal();
        QCOMPARE(box->parentWidget(), &owner);
        // Wide enough for its caption beside a title bar's buttons.
        wideEnough = box->width() >= QFontMetrics(QApplication::font()).horizontalAdvance(box->windowTitle()) * 3 / 2;
        // Closes the box and lets showErrorBox return, so everything is read from the box before
        // this.
        box->button(QMessageBox::Ok)->click();
    });
    widgets::showErrorBox(QStringLiteral("Datei nicht gefunden"));
    // owner lives on this function's stack, so the pointer is taken back before it goes.
    widgets::setErrorBoxOwner(nullptr);
    QCOMPARE(caption, widgets::applicationTitle());
    QCOMPARE(text, QStringLiteral("Datei nicht gefunden."));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, 1);
    QVERIFY(modal);
    QVERIFY(wideEnough);
}

QTEST_MAIN(tst_ErrorBox)
#include "tst_ErrorBox.moc"
