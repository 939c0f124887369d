#include "widgets/StatusBar.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>

namespace widgets {

namespace {
constexpr int PanelGap = 2;
constexpr int TextIndent = 3;
// The label sits one pixel inside its panel's sunken edge on either side.
constexpr int LabelInsets = 2;

// As wide as a label takes the text to be: its advance, rounded up.
int widthOf(const QFont& font, const QString& text)
{
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}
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
    return texts_.at(static_cast<std::size_t>(panel));
}

void StatusBar::setPanelText(int panel, const QString& text)
{
    texts_.at(static_cast<std::size_t>(panel)) = text;
    showText(panel);
    emit panelTextChanged(panel, text);
}

void StatusBar::setPossibleTexts(int panel, const QStringList& texts)
{
    possibleTexts_.at(static_cast<std::size_t>(panel)) = texts;
    fitEdges();
    placePanels();
}

void StatusBar::setPanelEdges(int first, int second)
{
    wantedEdges_ = {first, second};
    layoutWidth_ = width();
    fitEdges();
    placePanels();
}

QRect StatusBar::panelRect(int panel) const
{
    const int left[] = {0, edges_[0] + PanelGap, edges_[1] + PanelGap};
    const int right[] = {edges_[0], edges_[1], width()};
    const auto i = static_cast<std::size_t>(panel);
    return QRect(QPoint(left[i], 2), QPoint(std::max(left[i], right[i] - 1), height() - 1));
}

void StatusBar::fitEdges()
{
    std::array<int, 3> need{};
    // The widest text with as much room after it as before it.
    for (std::size_t i = 0; i < need.size(); ++i)
        for (const QString& text : possibleTexts_[i])
            need[i] = std::max(need[i], TextIndent + widthOf(font(), text) + TextIndent + LabelInsets);
    const auto leftOf = [this](std::size_t panel) { return panel == 0 ? 0 : edges_[panel - 1] + PanelGap; };
    for (std::size_t i = 0; i < edges_.size(); ++i)
        edges_[i] = std::max(wantedEdges_[i], leftOf(i) + need[i]);
    // What the last panel lacks comes out of the room the others have
    // beyond their texts, nearest first.
    const int width = layoutWidth_ > 0 ? layoutWidth_ : this->width();
    int lacking = edges_[1] + PanelGap + need[2] - width;
    for (std::size_t i = edges_.size(); i-- > 0 && lacking > 0;) {
        const int given = std::min(lacking, edges_[i] - leftOf(i) - need[i]);
        for (std::size_t j = i; j < edges_.size(); ++j)
            edges_[j] -= given;
        lacking -= given;
    }
    for (int& edge : edges_)
        edge = std::min(edge, width);
}

void StatusBar::placePanels()
{
    // A fixed size keeps a new text from asking the bar for a new layout.
    for (int i = 0; i < 3; ++i) {
        const QRect r = panelRect(i).adjusted(1, 1, -1, -1);
        QLabel* label = panels_[static_cast<std::size_t>(i)];
        label->setFixedSize(std::max(0, r.width()), std::max(0, r.height()));
        label->move(r.topLeft());
        showText(i);
    }
}

// Elided rather than cut off mid-letter where the panel is too narrow.
void StatusBar::showText(int panel)
{
    const auto i = static_cast<std::size_t>(panel);
    QLabel* label = panels_[i];
    const QString& text = texts_[i];
    const int room = label->width() - TextIndent;
    const bool whole = widthOf(label->font(), text) <= room;
    // Set only when it changes: each setting tells assistive technology of
    // a new name.
    const QString elided = whole ? QString() : text;
    if (label->accessibleName() != elided)
        label->setAccessibleName(elided);
    label->setToolTip(elided);
    label->setText(whole ? text : label->fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, room)));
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
