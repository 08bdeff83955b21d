/*
 * Validates UTF-8 without decoding it. IsValidUtf8 alternates between two helpers: one skips a run
 * of ASCII, the other measures the multi-byte sequence that ended the run.
 */
#include "Utf8.h"

#include <cstdint>
#include <cstring>

namespace pinpost {

// Gives 0 for empty text and for a malformed or cut-off sequence alike, so a caller that must tell
// them apart checks for empty text first. C3 A9 gives 2; ED A0 80, a surrogate, gives 0.
std::size_t Utf8SequenceLength(std::string_view text) {
    if (text.empty())
        return 0;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // The second byte's range carries the rules against overlong forms, surrogates and code
    // points above U+10FFFF.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // The length test comes first, as it keeps byte(1) inside the text.
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    }
    return length;
}

std::size_t AsciiPrefixLength(std::string_view text) {
    std::size_t i = 0;
    for (std::uint64_t word; i + 8 <= text.size(); i += 8) {
        std::memcpy(&word, text.data() + i, 8);
        // The mask holds the top bit of each of the eight bytes, so byte order does not matter.
        if ((word & 0x8080808080808080ull) != 0)
            break;
    }
    // Finds the exact end within the word that stopped the loop, or finishes a tail shorter than
    // eight bytes.
    while (i < text.size() && static_cast<std::uint8_t>(text[i]) < 0x80)
        ++i;
    return i;
}

bool IsValidUtf8(std::string_view text) {
    while (!text.empty()) {
        text.remove_prefix(AsciiPrefixLength(text));
        if (text.empty())
            break;
        const std::size_t length = Utf8SequenceLength(text);
        if (length == 0)
            return false;
        text.remove_prefix(length);
    }
    return true;
}

} // namespace pinpost
