#pragma once

#include "platform/core/InOutError.h"
#include "platform/widgets/ErrorBox.h"

#include <QString>
#include <utility>

namespace platform {

// Runs one event handler so that no I/O exception crosses Qt's frames: the
// exception ends the handler, is shown in the standard error box, and
// whatever dispatched the event goes on.
template <typename Handler>
void guarded(Handler&& handler)
{
    try {
        std::forward<Handler>(handler)();
    } catch (const EInOutError& e) {
        showErrorBox(QString::fromStdString(e.message()));
    }
}

} // namespace platform
