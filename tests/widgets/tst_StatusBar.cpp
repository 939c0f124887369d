// The status bar: three panels whose right edges lie where they are set,
// each drawn sunken, with a line along the top, whatever the style draws;
// a panel too narrow for the texts it can show is widened, and a text that
// no room is left for is elided, never cut.

#include "widgets/StatusBar.h"

#include <QLabel>
#include <QTest>

class tst_StatusBar : public QObject {
    Q_OBJECT
private slots:
    void panelsAreDrawn();
    void textsStayInTheirPanels();
    void panelWidenedForItsTexts_data();
    void panelWidenedForItsTexts();
    void lastPanelTakesRoomFromTheOthers();
    void textElidedWhereNoRoomIsLeft();
};

namespace {

const QString LongState = QStringLiteral("Suche durch Benutzer abgebrochen, und noch viel mehr");
const QString Count = QStringLiteral("2147483647 Elemente gefunden");
const QString LongCount = Count + QStringLiteral(", und noch viel mehr");

QLabel* labelOf(const widgets::StatusBar& bar, int panel)
{
    for (QLabel* label : bar.findChildren<QLabel*>())
        if (bar.panelRect(panel).contains(label->geometry()))
            return label;
    return nullptr;
}

int rightEdge(const widgets::StatusBar& bar, int panel)
{
    return bar.panelRect(panel).right() + 1;
}

// Shown whole: as set, no wider than its label, no tooltip.
bool shownWhole(widgets::StatusBar& bar, int panel, const QString& text)
{
    bar.setPanelText(panel, text);
    const QLabel* label = labelOf(bar, panel);
    return label != nullptr && label->text() == text && label->sizeHint().width() <= label->width()
        && label->toolTip().isEmpty();
}

} // namespace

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

void tst_StatusBar::panelWidenedForItsTexts_data()
{
    QTest::addColumn<int>("panel");

    QTest::addRow("panel 1, moving the last one's left edge") << 1;
    QTest::addRow("panel 0, moving panel 1's left edge") << 0;
}

// Widened just enough for its widest text, with the margin before it after
// it too; the other edge stays where it fits.
void tst_StatusBar::panelWidenedForItsTexts()
{
    QFETCH(int, panel);
    widgets::StatusBar bar;
    bar.resize(721, 19);
    bar.setPossibleTexts(panel, {QStringLiteral("Bereit"), LongState});
    bar.setPanelEdges(250, 450);

    QVERIFY(shownWhole(bar, panel, LongState));
    QVERIFY(shownWhole(bar, panel, QStringLiteral("Bereit")));
    bar.setPanelText(panel, LongState);
    const QLabel* label = labelOf(bar, panel);
    QVERIFY(label->width() <= label->sizeHint().width() + label->indent() + 1);
    if (panel == 1) {
        QCOMPARE(rightEdge(bar, 0), 250);
        QVERIFY(rightEdge(bar, 1) > 450);
    } else {
        QVERIFY(rightEdge(bar, 0) > 250);
        QCOMPARE(rightEdge(bar, 1), 450);
    }
    QCOMPARE(rightEdge(bar, 2), 721);
}

// A narrow bar: what the last panel lacks comes out of panel 1's room beyond
// its own texts; panel 0 keeps its edge while that is enough.
void tst_StatusBar::lastPanelTakesRoomFromTheOthers()
{
    widgets::StatusBar bar;
    bar.resize(560, 19);
    bar.setPossibleTexts(1, {QStringLiteral("Bereit")});
    bar.setPossibleTexts(2, {Count});
    bar.setPanelEdges(250, 450);

    QCOMPARE(rightEdge(bar, 0), 250);
    QVERIFY(rightEdge(bar, 1) < 450);
    QVERIFY(shownWhole(bar, 1, QStringLiteral("Bereit")));
    QVERIFY(shownWhole(bar, 2, Count));
}

// No room for all the texts: panel 1 keeps its widest, the last panel's text
// is elided and whole in its tooltip and accessible name; a wider bar later
// (the window maximized) moves no edge but shows the last text whole.
void tst_StatusBar::textElidedWhereNoRoomIsLeft()
{
    widgets::StatusBar bar;
    bar.resize(450, 19);
    bar.setPossibleTexts(1, {LongState});
    bar.setPossibleTexts(2, {LongCount});
    bar.setPanelEdges(250, 450);
    QVERIFY(shownWhole(bar, 1, LongState));

    bar.setPanelText(2, LongCount);
    const QLabel* label = labelOf(bar, 2);
    QVERIFY(label->text() != LongCount);
    QVERIFY(label->text().endsWith(QChar(0x2026)));
    QVERIFY(LongCount.startsWith(label->text().chopped(1)));
    QCOMPARE(label->toolTip(), LongCount);
    QCOMPARE(label->accessibleName(), LongCount);
    QCOMPARE(bar.panelText(2), LongCount);

    const int edges[] = {rightEdge(bar, 0), rightEdge(bar, 1)};
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    bar.resize(1400, 19);
    QCOMPARE(rightEdge(bar, 0), edges[0]);
    QCOMPARE(rightEdge(bar, 1), edges[1]);
    QCOMPARE(label->text(), LongCount);
    QVERIFY(label->toolTip().isEmpty());
    QVERIFY(label->accessibleName().isEmpty());
}

QTEST_MAIN(tst_StatusBar)
#include "tst_StatusBar.moc"
