#pragma once

#include <string>
#include <string_view>

namespace pinpost::cli {

// A value made safe for a terminal or a spreadsheet: every control character (U+0000 to
// U+001F, U+007F, U+0080 to U+009F) becomes "?", so no value can move the cursor, clear the
// screen or break its line. Bytes that are not UTF-8 stay as they are. Pure.
std::string WithoutControls(std::string_view text);

// A line break (CR LF, CR or LF) becomes one space: for texts made of lines, such as the
// window's socket error messages, written where a value must stay on one line. Pure.
std::string OnOneLine(std::string_view text);

} // namespace pinpost::cli
