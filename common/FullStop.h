#pragma once

#include <string>

namespace pinpost {

// How a failure's message is finished for the user, in the window's failure box and on the
// command line alike: one "." is appended when the text is not empty and the code point of its
// last character is above U+002E (the full stop itself). So a text ending in a letter, a
// digit, "/", ":", "?" or anything above U+007F gets one; a text ending in "!" to "." or in a
// control character (CR, LF) or a space does not; an empty text stays empty. UTF-8 in and out.
std::string WithFullStop(std::string text);

} // namespace pinpost
