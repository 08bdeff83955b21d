#include "FullStop.h"

namespace pinpost {

std::string WithFullStop(std::string text) {
    // In UTF-8 a last byte below 0x80 is the last code point itself, and a last byte of 0x80 or
    // more belongs to a code point of U+0080 or above (or to a broken sequence, which decodes to
    // U+FFFD): either way above U+002E. So the last byte decides without decoding.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > 0x2E)
        text.push_back('.');
    return text;
}

} // namespace pinpost
