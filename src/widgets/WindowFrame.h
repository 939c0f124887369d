#pragma once

class QWidget;

namespace widgets {

// Keeps the window's border from being dragged to another size while
// moving, minimizing, maximizing and closing stay. X11: asks the window
// manager through Motif hints; some window managers allow maximizing only
// together with resizing, and when the one running drops maximizing, the
// request is withdrawn, since maximizing matters more than a fixed border.
// Windows: the border answers as a plain border, not a sizing one, and the
// system menu offers no "Size". Elsewhere the desktop decides. Call once
// the window has its native window.
void keepFrameFixed(QWidget* window);

} // namespace widgets
