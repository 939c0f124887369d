/*
 * Turns error numbers into exceptions that carry a code and a German text. Both factories end in
 * the constructor: fromCode looks its text up with inOutMessage, and fromErrno first maps errno to
 * a table code, then goes through fromCode.
 */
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
    case kFileNotFound:
        return "Datei nicht gefunden";
    case kInvalidName:
        return "Ungültiger Dateiname";
    case kTooManyOpenFiles:
        return "Zu viele geöffnete Dateien";
    case kAccessDenied:
        return "Dateizugriff verweigert";
    case kReadPastEnd:
        return "Versuch hinter dem Dateiende zu lesen";
    case kDiskFull:
        return "Zu wenig Speicherplatz";
    case kBadNumber:
        return "Ungültige numerische Eingabe";
    default:
        return "E/A-Fehler " + std::to_string(code);
    }
}

EInOutError EInOutError::fromCode(int code)
{
    return EInOutError(code, inOutMessage(code));
}

// Several errno values share one code: ENOTDIR and ELOOP both become 3. EIO, 5 on Linux, is not
// mapped: it keeps code 5 but reads "E/A-Fehler 5", whereas EACCES becomes 5 with "Dateizugriff
// verweigert".
EInOutError EInOutError::fromErrno(int err)
{
    switch (err) {
    case ENOENT:
        return fromCode(kFileNotFound);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
        return fromCode(kInvalidName);
    case EMFILE:
    case ENFILE:
        return fromCode(kTooManyOpenFiles);
    case EACCES:
    case EPERM:
        return fromCode(kAccessDenied);
    default:
        // Unmapped: the errno number stays, and the text must not be taken
        // from the table even where the number collides with a table code.
        return EInOutError(err, "E/A-Fehler " + std::to_string(err));
    }
}

} // namespace platform
