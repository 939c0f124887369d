#pragma once

#include <QStatusBar>
#include <QStringList>
#include <array>

class QLabel;

namespace widgets {

// A status bar of three text panels whose right edges lie at fixed offsets
// (250 and 450 in layout units), the last reaching to the right edge. The
// panels are placed by hand: a new text never relayouts the bar. Each panel
// is given room for every text it can show, in the bar's font: a panel too
// narrow for them is widened, moving the edges after it.
class StatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);

    // The text as it was set, also where the panel shows it elided.
    QString panelText(int panel) const;
    void setPanelText(int panel, const QString& text);
    // The texts panel can show; setPanelEdges makes room for the widest.
    void setPossibleTexts(int panel, const QStringList& texts);
    // Right edges of panels 0 and 1, in pixels from the bar's left edge, for
    // the bar's width at this call (the layout's); a wider bar later only
    // widens the last panel. Where the possible texts need more room than
    // that width leaves, the panels before the last give up what they have
    // beyond their own texts, nearest first; a text that still does not fit
    // is elided, the whole of it in the panel's tooltip and accessible name.
    void setPanelEdges(int first, int second);
    QRect panelRect(int panel) const;

signals:
    void panelTextChanged(int panel, const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fitEdges();
    void placePanels();
    void showText(int panel);

    std::array<QLabel*, 3> panels_{};
    std::array<QString, 3> texts_{};
    std::array<QStringList, 3> possibleTexts_{};
    std::array<int, 2> wantedEdges_{250, 450};
    std::array<int, 2> edges_{250, 450};
    int layoutWidth_ = 0;
};

} // namespace widgets
