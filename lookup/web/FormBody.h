#pragma once

#include "Clock.h"

#include <string>
#include <string_view>

namespace pinpost::lookup {

// "--------" and fifteen digits: month, day, two-digit year, hour, minute, second, millisecond.
// Always 23 characters.
std::string FormBoundary(const LocalTime& time);

// Replaces every character outside ASCII (one UTF-8 sequence, or one stray byte) by "?".
std::string SevenBitText(std::string_view utf8);

// The multipart/form-data body with one text field. Name and value are made 7-bit first; the
// value is not searched for the boundary (it is one line of text, and a delimiter can only
// follow a line break).
std::string FormBody(std::string_view boundary, std::string_view fieldName,
                     std::string_view fieldValue);

} // namespace pinpost::lookup
