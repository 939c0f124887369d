// The program's icon for its windows is the picture of res/, as the
// system's own resources carry it: Qt's on Linux, the MAINICON resource of
// the program file on Windows (the test program carries the same resource
// script).

#include "widgets/WindowIcon.h"

#include <QImage>
#include <QTest>

class tst_WindowIcon : public QObject {
    Q_OBJECT
private slots:
    void pictureOfTheProgram();
};

void tst_WindowIcon::pictureOfTheProgram()
{
    const QIcon icon = widgets::programIcon();
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.actualSize(QSize(64, 64)), QSize(32, 32));
#ifdef _WIN32
    const QImage drawn(QStringLiteral(":/drawn/Suchprogramm.ico"));
#else
    const QImage drawn(QStringLiteral(":/drawn/Suchprogramm.xpm"));
#endif
    QVERIFY(!drawn.isNull());
    QCOMPARE(icon.pixmap(32).toImage().convertToFormat(QImage::Format_ARGB32),
             drawn.convertToFormat(QImage::Format_ARGB32));
}

QTEST_MAIN(tst_WindowIcon)
#include "tst_WindowIcon.moc"
