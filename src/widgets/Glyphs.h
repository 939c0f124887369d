#pragma once

#include <QIcon>

namespace widgets {

// The program's own images, drawn here rather than taken from the icon
// theme, so that they look the same on every desktop and at every scale.

// The cancel kind of button: a red diagonal cross, grey when disabled.
QIcon cancelGlyph();

enum class FolderGlyph {
    Open,    // a folder on the way down to the current one
    Current, // the folder being shown: open, with a dot in its corner
    Closed,  // a subfolder
};
QIcon folderGlyph(FolderGlyph kind);

} // namespace widgets
