#pragma once

#include "platform/ScopedRestore.h"

#include <QString>
#include <functional>

class QWidget;

namespace widgets {

// The application's title by the classic rule: the program file's name
// without folder, cut before its first dot, every character after the first
// in lower case.
QString applicationTitleFor(const QString& programFilePath);
QString applicationTitle(); // of the running program

// The box text: the message with a full stop appended when its last
// character has a higher code than the full stop.
QString errorBoxText(const QString& message);

// The standard error box: modal, critical icon, one OK button, the
// application's title as caption, owned by the main window.
void showErrorBox(const QString& message);

// The window that owns error boxes (the main window registers itself).
void setErrorBoxOwner(QWidget* owner);

// Test seam: while set, boxes are handed to the hook (text and caption as the
// box would show them) instead of being shown. Replaced through ScopedRestore.
using ErrorBoxHook = std::function<void(const QString& text, const QString& caption)>;
ErrorBoxHook& errorBoxHook();

} // namespace widgets
