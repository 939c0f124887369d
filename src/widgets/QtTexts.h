#pragma once

namespace widgets {

// Makes the texts Qt writes itself (the search field's context menu,
// standard buttons) German whatever the locale, as the rest of the window
// is: installs Qt's own German translation (qtbase_de) into the
// application. Linux takes it from Qt's translations folder
// (qt6-translations-l10n), Windows from the program's resources. False
// where it cannot be loaded; the texts then stay Qt's English.
bool installGermanQtTexts();

} // namespace widgets
