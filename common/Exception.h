#pragma once

#include <exception>
#include <string>

namespace pinpost {

// The programs' failure type: it carries the finished text a user reads. It is thrown where the
// failure is known and caught only where a program's design says (docs/architecture.md): the
// window's failure display, a command-line target's record, pinpostd's start-up and the parts
// it can serve without.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : m_message(std::move(message)) {}

    const std::string& Message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_message.c_str(); }

    // The name the last-resort "Application Error" box shows for this failure.
    virtual const char* ClassName() const noexcept { return "Exception"; }

private:
    std::string m_message;
};

// A silent failure: it ends the event handler and the failure display shows nothing.
class EAbort : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EAbort"; }
};

} // namespace pinpost
