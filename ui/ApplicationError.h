#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace pinpost::ui {

// The text of the last-resort box, in the format
// "Exception %s in module %s at %p.\r\n%s%s\r\n": the failure's class name, the executable's file
// name, a code location as eight upper-case hexadecimal digits, the message, and "." unless the
// message is empty or already ends in ".". UTF-8 in and out.
std::string ApplicationErrorText(const std::string& className, const std::string& moduleName,
                                 std::uint32_t codeLocation, const std::string& message);

// The last resort for a failure that escaped start-up outside the event loop and outside
// FormCreate: shows the "Application Error" box (no owner, application-modal, error icon, OK) for
// the failure in flight and returns once it is dismissed. The caller then ends the process with
// status 1. Must be called with a QApplication alive.
void ShowApplicationError(std::exception_ptr failure);

} // namespace pinpost::ui
