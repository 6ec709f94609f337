#pragma once

#include <exception>
#include <string>

namespace platform {

// The class library's failures: an 8-bit (code page 1251) message.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }

private:
    std::string message_;
};

class EIniFileException : public Exception {
    using Exception::Exception;
};

class EOutOfResources : public Exception {
    using Exception::Exception;
};

class EThread : public Exception {
    using Exception::Exception;
};

// The text of whatever is being thrown; empty for objects that are not std::exception.
std::string CurrentExceptionText();

}  // namespace platform
