#include "platform/InOutError.h"

#include <cerrno>
#include <utility>

namespace platform {

EInOutError::EInOutError(int code, std::string message) : code_(code), message_(std::move(message))
{
}

std::string inOutMessage(int code)
{
    switch (code) {
    case 2:
        return "Datei nicht gefunden";
    case 3:
        return "Ungültiger Dateiname";
    case 4:
        return "Zu viele geöffnete Dateien";
    case 5:
        return "Dateizugriff verweigert";
    case 100:
        return "Versuch hinter dem Dateiende zu lesen";
    case 101:
        return "Zu wenig Speicherplatz";
    case 106:
        return "Ungültige numerische Eingabe";
    default:
        return "E/A-Fehler " + std::to_string(code);
    }
}

EInOutError EInOutError::fromCode(int code)
{
    return EInOutError(code, inOutMessage(code));
}

EInOutError EInOutError::fromErrno(int err)
{
    switch (err) {
    case ENOENT:
        return fromCode(2);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
        return fromCode(3);
    case EMFILE:
    case ENFILE:
        return fromCode(4);
    case EACCES:
    case EPERM:
        return fromCode(5);
    default:
        // Unmapped: the errno number stays, and the text must not be taken
        // from the table even where the number collides with a table code.
        return EInOutError(err, "E/A-Fehler " + std::to_string(err));
    }
}

} // namespace platform
