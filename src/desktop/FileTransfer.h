#pragma once

#include "widgets/NativeText.h"

#include <QByteArray>
#include <QList>

#include <memory>

class QMimeData;

namespace desktop {

// A file's URL, "file://" and the path as the system holds it, every byte
// but the unreserved ones and the separators percent-encoded: on Linux its
// raw bytes, so that a name that is not UTF-8 names the same file; on
// Windows its UTF-8 (as Qt makes it of the UTF-16).
QByteArray fileUrl(const widgets::NativeText& path);

// The files as the clipboard and a drag hand them on, no path parsed: as
// text, one path a line as the user sees it; as text/uri-list their URLs,
// which file managers, editors and mail programs take as the files. Linux
// adds x-special/gnome-copied-files, which GNOME's file manager pastes;
// on Windows the URLs also go as a file drop list (CF_HDROP).
std::unique_ptr<QMimeData> fileData(const QList<widgets::NativeText>& paths);

// fileData(paths) on the system's clipboard.
void copyToClipboard(const QList<widgets::NativeText>& paths);

} // namespace desktop
