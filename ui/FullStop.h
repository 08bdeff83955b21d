#pragma once

#include <string>

namespace pinpost::ui {

// The failure box's rule: one "." is appended when the text is not empty and the code point of
// its last character is above U+002E (the full stop itself). So a text ending in a letter, a
// digit, "/", ":", "?" or anything above U+007F gets one; a text ending in "!" to "." or in a
// control character (CR, LF) or a space does not; an empty text stays empty. UTF-8 in and out.
std::string WithFullStop(std::string text);

} // namespace pinpost::ui
