#pragma once

#include <QStatusBar>
#include <array>

class QLabel;

namespace widgets {

// A status bar of three text panels whose right edges lie at fixed offsets
// (250 and 450 in layout units), the last reaching to the right edge. The
// panels are placed by hand: a new text never relayouts the bar.
class StatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);

    QString panelText(int panel) const;
    void setPanelText(int panel, const QString& text);
    // Right edges of panels 0 and 1, in pixels from the bar's left edge.
    void setPanelEdges(int first, int second);
    QRect panelRect(int panel) const;

signals:
    void panelTextChanged(int panel, const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void placePanels();

    std::array<QLabel*, 3> panels_{};
    int firstEdge_ = 250;
    int secondEdge_ = 450;
};

} // namespace widgets
