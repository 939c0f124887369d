#include "widgets/StatusBar.h"

#include <QLabel>
#include <QPainter>
#include <qdrawutil.h>

#include <algorithm>

namespace widgets {

namespace {
constexpr int PanelGap = 2;
constexpr int TextIndent = 3;
} // namespace

StatusBar::StatusBar(QWidget* parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    for (QLabel*& label : panels_) {
        label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        label->setIndent(TextIndent);
    }
    placePanels();
}

QString StatusBar::panelText(int panel) const
{
    return panels_.at(static_cast<std::size_t>(panel))->text();
}

void StatusBar::setPanelText(int panel, const QString& text)
{
    panels_.at(static_cast<std::size_t>(panel))->setText(text);
    emit panelTextChanged(panel, text);
}

void StatusBar::setPanelEdges(int first, int second)
{
    firstEdge_ = first;
    secondEdge_ = second;
    placePanels();
}

QRect StatusBar::panelRect(int panel) const
{
    const int left[] = {0, firstEdge_ + PanelGap, secondEdge_ + PanelGap};
    const int right[] = {firstEdge_, secondEdge_, width()};
    const auto i = static_cast<std::size_t>(panel);
    return QRect(QPoint(left[i], 2), QPoint(std::max(left[i], right[i] - 1), height() - 1));
}

void StatusBar::placePanels()
{
    // A fixed size keeps a new text from asking the bar for a new layout.
    for (int i = 0; i < 3; ++i) {
        const QRect r = panelRect(i).adjusted(1, 1, -1, -1);
        QLabel* label = panels_[static_cast<std::size_t>(i)];
        label->setFixedSize(std::max(0, r.width()), std::max(0, r.height()));
        label->move(r.topLeft());
    }
}

void StatusBar::resizeEvent(QResizeEvent* event)
{
    QStatusBar::resizeEvent(event);
    placePanels();
}

// As the classic status bar draws itself, whatever the style would: an
// etched line along the top and each panel sunken.
void StatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& colours = palette();
    painter.setPen(colours.color(QPalette::Mid));
    painter.drawLine(0, 0, width() - 1, 0);
    painter.setPen(colours.color(QPalette::Light));
    painter.drawLine(0, 1, width() - 1, 1);
    for (int i = 0; i < 3; ++i)
        qDrawShadePanel(&painter, panelRect(i), colours, true, 1);
}

} // namespace widgets
