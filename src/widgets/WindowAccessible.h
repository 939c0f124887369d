#pragma once

class QWidget;

namespace widgets {

// Qt gives a plain QWidget the role of a client area even where it is a
// top-level window (only QMainWindow and QDialog are windows to it): AT-SPI
// reports it as a "filler", UI Automation as a group. This makes window a
// window for assistive technology: a frame through AT-SPI, a window through
// UI Automation, named by its title, active while it is the active window.
// Call before anything asks for its accessible interface.
void presentAsWindow(QWidget* window);

} // namespace widgets
