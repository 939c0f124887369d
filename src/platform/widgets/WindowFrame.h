#pragma once

class QWidget;

namespace platform {

// Asks the window manager for a frame that cannot be resized by dragging
// while moving, minimizing, maximizing and closing stay (Motif hints, read
// by X11 window managers). Some window managers allow maximizing only
// together with resizing; when the one running drops maximizing, the
// request is withdrawn, since maximizing matters more than a fixed border.
// Elsewhere the desktop decides. Call once the window has its native window.
void keepFrameFixed(QWidget* window);

} // namespace platform
