#pragma once

#include <exception>
#include <string>

namespace platform {

// The I/O exception of the platform layer: an operating-system error code
// and its German message. Thrown by file and folder operations, caught only
// by the handler adapter, which shows it in the standard error box.
class EInOutError : public std::exception {
public:
    EInOutError(int code, std::string message);

    // Message from the fixed table by the design's own code
    // (2, 3, 4, 5, 100, 101, 106, else "E/A-Fehler %d").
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

// The table text for a design code.
std::string inOutMessage(int code);

} // namespace platform
