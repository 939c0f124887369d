/*
 * Fits a window drawn at one fixed size to the font and screen in use. layoutFactor() comes first
 * and yields the ratio, shrinking the window's font if the screen is the limit. scaleLayout() then
 * applies that ratio to the children's current geometry, so a second call would scale them again.
 * centreOnScreen() works from the window's size and therefore belongs after the resize.
 */
#include "widgets/FormLayout.h"

#include "widgets/StatusBar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace widgets {

double layoutFactor(QWidget* window)
{
    const QRect available = window->screen()->availableGeometry();
    // The frame the window manager adds is not known before the window is
    // shown; a title bar and borders of the style's size stand for it.
    const int frame = 2 * window->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 4;
    const int titleBar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const double byText = window->fontMetrics().height() / 13.0;
    // The smallest ratio wins: a font 26 pixels high asks for 2.0, but if only 609 pixels of
    // height remain, 609 / 435 = 1.4 is used.
    const double ratio = std::min({byText, (available.width() - frame) / double(kDrawnSize.width()),
                                   (available.height() - frame - titleBar) / double(kDrawnSize.height())});
    if (ratio < byText) {
        // The font shrinks by the same share as the factor: with 1.4 instead of 2.0, 10 points
        // become 7. A font set in pixels reports a point size of -1 and is scaled by its pixel
        // size.
        QFont smaller = window->font();
        if (smaller.pointSizeF() > 0)
            smaller.setPointSizeF(smaller.pointSizeF() * ratio / byText);
        else
            smaller.setPixelSize(std::max(1, static_cast<int>(smaller.pixelSize() * ratio / byText)));
        window->setFont(smaller);
    }
    return ratio;
}

void scaleLayout(QWidget* window, const CaptionedControls& controls, double ratio)
{
    const auto scaled = [ratio](int v) { return static_cast<int>(v * ratio + 0.5); };
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect g = child->geometry();
        child->setGeometry(scaled(g.x()), scaled(g.y()), scaled(g.width()), scaled(g.height()));
    }
    const int gap = scaled(3);
    // The order matters: the edit's left edge depends on the widened label, and its right edge on
    // the widened cancel button. QRect::right() is left + width - 1, which the +1 and -1 terms
    // make up for.
    QRect label = controls.label->geometry();
    QRect edit = controls.edit->geometry();
    QRect cancel = controls.cancel->geometry();
    label.setWidth(std::max(label.width(), controls.label->sizeHint().width()));
    edit.setLeft(std::max(edit.left(), label.right() + 1 + gap));
    // Keeps the right edge in place: with right at 699 and a hint of 100 the left edge moves to
    // 600.
    cancel.setLeft(std::min(cancel.left(), cancel.right() + 1 - controls.cancel->sizeHint().width()));
    edit.setRight(std::min(edit.right(), cancel.left() - 1 - 2 * gap));
    controls.label->setGeometry(label);
    controls.edit->setGeometry(edit);
    controls.cancel->setGeometry(cancel);
    const int clientWidth = scaled(kDrawnSize.width());
    for (QRadioButton* button : controls.radios) {
        QRect g = button->geometry();
        g.setWidth(std::min(std::max(g.width(), button->sizeHint().width()), clientWidth - g.left() - gap));
        button->setGeometry(g);
        const QString caption = button->text();
        // Starts with the caption's width less the overflow: caption 120, hint 140 and control 110
        // give 90. Each pass elides the full caption again with one pixel less, until the button's
        // hint fits or no room is left.
        for (int textRoom = button->fontMetrics().horizontalAdvance(caption) - (button->sizeHint().width() - g.width());
             button->sizeHint().width() > g.width() && textRoom > 0; --textRoom) {
            button->setToolTip(caption);
            button->setText(button->fontMetrics().elidedText(caption, Qt::ElideRight, textRoom));
        }
    }
    controls.status->setPanelEdges(scaled(250), scaled(450));
    window->resize(clientWidth, scaled(kDrawnSize.height()));
    // Smaller, the controls would overlap.
    window->setMinimumSize(window->size());
}

void centreOnScreen(QWidget* window)
{
    const QRect screen = window->screen()->geometry();
    const QRect available = window->screen()->availableGeometry();
    QPoint corner(screen.x() + std::max(0, (screen.width() - window->width()) / 2),
                  screen.y() + std::max(0, (screen.height() - window->height()) / 2));
    // Centred on the whole screen, then pushed into the available part: a corner at 560 moves to
    // 600 if a panel takes the left 600 pixels. The inner max keeps clamp's bounds in order, so a
    // window too large for the area sticks to its left or top edge.
    corner.setX(
        std::clamp(corner.x(), available.left(), std::max(available.left(), available.right() - window->width())));
    corner.setY(
        std::clamp(corner.y(), available.top(), std::max(available.top(), available.bottom() - window->height())));
    window->move(corner);
}

} // namespace widgets
