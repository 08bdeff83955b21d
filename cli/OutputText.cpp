/*
 * Two byte-wise filters that make values fit for one-line output, by replacing control characters
 * or by folding line breaks into spaces.
 */
#include "OutputText.h"

namespace pinpost::cli {

std::string WithoutControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Bytes from 0x80 up are left to the next test, since they may belong to a longer UTF-8
        // character.
        if (byte < 0x20 || byte == 0x7F) {
            out += '?';
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            out += '?'; // U+0080 to U+009F, the C1 controls
            // Skips the second byte, so the pair C2 85 gives one "?", while C2 A0 passes
            // unchanged.
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string OnOneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue; // the LF that follows stands for both
        out += text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
    }
    return out;
}

} // namespace pinpost::cli
