/*
 * Turns arbitrary bytes into well-formed UTF-8 text for HTML. Both public functions share one
 * pass, which escapes ASCII bytes one at a time and copies longer sequences whole once they are
 * validated; they differ only in how quotes and ampersands are treated.
 */
#include "HtmlText.h"

#include <cstddef>
#include <cstdint>

namespace pinpost::services {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence that starts at `at`, or 0 (RFC 3629: no overlong
// forms, no surrogates, nothing above U+10FFFF).
std::size_t Utf8SequenceLength(std::string_view s, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[at + i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    // Only the second byte has a range that depends on the lead. E0 9F BF is refused because 9F
    // lies below A0, which makes it an overlong form; ED A0 80 is refused as a surrogate.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        // Covers stray continuation bytes (80 to BF), C0 and C1, which could only begin overlong
        // forms, and F5 upwards.
        return 0;
    }
    // Must come before the checks below, which would otherwise read past the end when the text
    // stops in mid-sequence.
    if (at + length > s.size()) {
        return 0;
    }
    if (byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

} // namespace

namespace {

std::string Escape(std::string_view bytes, bool quoteAndAmpersand) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<std::uint8_t>(bytes[i]);
        if (c < 0x80) {
            switch (c) {
            case '&':
                out += quoteAndAmpersand ? "&amp;" : "&";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += quoteAndAmpersand ? "&quot;" : "\"";
                break;
            default:
                // Tabs and line breaks are control characters too, so each becomes one space.
                out += (c < 0x20 || c == 0x7F) ? ' ' : static_cast<char>(c);
            }
            ++i;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(bytes, i);
        if (length == 0) {
            out += kReplacement;
            // Skips just the bad lead, so what follows is examined afresh: E2 41 gives one
            // replacement and then "A".
            ++i;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    return out;
}

} // namespace

std::string EscapeHtmlText(std::string_view bytes) {
    return Escape(bytes, true);
}

// Ampersands stay as they are, so a character reference already in the bytes remains one.
std::string CellText(std::string_view bytes) {
    return Escape(bytes, false);
}

} // namespace pinpost::services
