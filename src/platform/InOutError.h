#pragma once

#include <exception>
#include <string>

namespace platform {

// The codes the message table names: the first four are Windows' error
// codes, onto which Linux errno values are mapped by meaning; the others are
// the text-file layer's own, which no operation of the search raises.
enum InOutCode : int {
    kFileNotFound = 2,
    kInvalidName = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kReadPastEnd = 100,
    kDiskFull = 101,
    kBadNumber = 106,
};

// The I/O exception of the platform layer: an operating-system error code
// and its German message. Thrown by file and folder operations, caught only
// by the handler adapter, which shows it in the standard error box.
class EInOutError : public std::exception {
public:
    EInOutError(int code, std::string message);

    // Message from the table for an InOutCode; any other code gives
    // "E/A-Fehler %d".
    static EInOutError fromCode(int code);
    // Linux errno mapped by meaning onto the table; unmapped values keep
    // their errno number and give "E/A-Fehler %d".
    static EInOutError fromErrno(int err);

    int code() const noexcept { return code_; }
    const std::string& message() const noexcept { return message_; } // UTF-8
    const char* what() const noexcept override { return message_.c_str(); }

private:
    int code_;
    std::string message_;
};

// The table text for a code.
std::string inOutMessage(int code);

} // namespace platform
