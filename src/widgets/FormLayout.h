#pragma once

#include <QSize>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace widgets {

class StatusBar;

// The window's layout was drawn for a window font 13 pixels high and is
// scaled by the ratio of the font's height to that, positions and sizes
// alike. A caption wider than its control at that factor widens the control
// within the window: the label pushes the search field's left edge, the
// cancel button grows to the left, the radio buttons run up to the window's
// edge, and a status panel too narrow for its texts moves the panels' edges
// (StatusBar). The window never opens larger than the screen's available area:
// there the factor shrinks and the window's font with it, and a caption
// that still cannot fit is elided, its whole text in the tooltip.

// The size the layout was drawn at (res/Unit1.ui).
inline constexpr QSize kDrawnSize{721, 435};

// The controls whose captions may need more room than they were drawn with.
struct CaptionedControls {
    QLabel* label;
    QLineEdit* edit; // right of the label
    QPushButton* cancel;
    std::array<QRadioButton*, 2> radios;
    StatusBar* status;
};

// The factor, and the font made smaller where the screen asks for it:
// called before the controls exist, so that each of them takes that font.
double layoutFactor(QWidget* window);
// Scales the window's direct children by ratio and makes room for captions.
void scaleLayout(QWidget* window, const CaptionedControls& controls, double ratio);
// In the middle of the screen, not under a panel that takes part of it.
void centreOnScreen(QWidget* window);

} // namespace widgets
