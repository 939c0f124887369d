// The status bar: three panels whose right edges lie where they are set,
// each drawn sunken, with a line along the top, whatever the style draws.

#include "widgets/StatusBar.h"

#include <QLabel>
#include <QTest>

class tst_StatusBar : public QObject {
    Q_OBJECT
private slots:
    void panelsAreDrawn();
    void textsStayInTheirPanels();
};

void tst_StatusBar::panelsAreDrawn()
{
    widgets::StatusBar bar;
    bar.resize(721, 19);
    bar.setPanelEdges(250, 450);
    const QImage image = bar.grab().toImage();
    const QColor background = bar.palette().color(QPalette::Window);
    const QColor dark = bar.palette().color(QPalette::Dark);
    const QColor light = bar.palette().color(QPalette::Light);
    // Sunken: dark along the top and left edge of each panel, light along
    // the bottom and right edge.
    for (int i = 0; i < 3; ++i) {
        const QRect r = bar.panelRect(i);
        QCOMPARE(image.pixel(r.left() + r.width() / 2, r.top()), dark.rgb());
        QCOMPARE(image.pixel(r.left(), r.top() + r.height() / 2), dark.rgb());
        QCOMPARE(image.pixel(r.left() + r.width() / 2, r.bottom()), light.rgb());
        QCOMPARE(image.pixel(r.right(), r.top() + r.height() / 2), light.rgb());
        QCOMPARE(image.pixel(r.left() + r.width() / 2, r.top() + r.height() / 2), background.rgb());
    }
    QCOMPARE(bar.panelRect(0).right() + 1, 250);
    QCOMPARE(bar.panelRect(1).right() + 1, 450);
    QCOMPARE(bar.panelRect(2).right() + 1, 721);
    QCOMPARE(image.pixel(100, 0), bar.palette().color(QPalette::Mid).rgb());
}

void tst_StatusBar::textsStayInTheirPanels()
{
    widgets::StatusBar bar;
    bar.resize(721, 19);
    bar.setPanelEdges(250, 450);
    bar.setPanelText(1, QStringLiteral("Suche durch Benutzer abgebrochen, ein sehr langer Text"));
    bar.setPanelText(2, QStringLiteral("123456 Elemente gefunden"));
    for (QLabel* label : bar.findChildren<QLabel*>()) {
        bool inside = false;
        for (int i = 0; i < 3; ++i)
            inside = inside || bar.panelRect(i).contains(label->geometry());
        QVERIFY(inside);
    }
}

QTEST_MAIN(tst_StatusBar)
#include "tst_StatusBar.moc"
