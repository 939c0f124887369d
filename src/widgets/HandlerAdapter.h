#pragma once

#include "platform/InOutError.h"
#include "widgets/ErrorBox.h"

#include <QString>
#include <utility>

namespace widgets {

// Runs one event handler so that no I/O exception crosses Qt's frames: the
// exception ends the handler, is shown in the standard error box, and
// whatever dispatched the event goes on.
template <typename Handler>
void guarded(Handler&& handler)
{
    try {
        std::forward<Handler>(handler)();
    } catch (const platform::EInOutError& e) {
        showErrorBox(QString::fromStdString(e.message()));
    }
}

} // namespace widgets
