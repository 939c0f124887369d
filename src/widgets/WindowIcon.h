#pragma once

#include <QIcon>

namespace widgets {

// The program's icon for its windows: the 32 x 32 picture of res/, from the
// program's Qt resources on Linux and from its Windows resource MAINICON
// (the icon Explorer shows for the program file) on Windows.
QIcon programIcon();

} // namespace widgets
