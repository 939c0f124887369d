# The Debian package, made by `cpack -G DEB` in a build folder (never by a
# plain build). Its Depends come from the program's libraries through
# dpkg-shlibdeps. It has no maintainer scripts: the icon cache, the desktop
# database and the manual pages' index are updated by the triggers of the
# packages that own them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME suchprogramm)
set(CPACK_PACKAGE_VENDOR "Die Suchprogramm-Entwickler")
set(CPACK_PACKAGE_CONTACT "Die Suchprogramm-Entwickler <entwickler@suchprogramm.de>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://suchprogramm.de/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Besides the libraries: Qt's German texts, loaded at start-up, and the
# exact Qt the program was built with, whose platform interface (not a
# stable API) gives the window's Wayland surface; the platform plugin for a
# Wayland session is recommended, without it Qt falls back to XWayland.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, qt6-base-abi (= ${Qt6Gui_VERSION})")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
# The first line is the synopsis; an empty line separates paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "XML-Dateien nach Inhalt finden - find XML files by their content
Suchprogramm zeigt bei jedem Tastendruck jede *.xml-Datei eines Ordners,
die den Suchtext in einer ihrer Zeilen enthält; ein Doppelklick öffnet
eine gefundene Datei.

Suchprogramm shows, at every keystroke, every *.xml file of a folder that
holds the search text on one of its lines; a double-click opens a found
file.")

include(CPack)
