/*
 * Rewrites untrusted bytes for a page in one pass, with one routine behind both public functions.
 * They differ only in whether "&" and the double quote become entities; angle brackets, control
 * characters and malformed UTF-8 get the same treatment in both.
 */
#include "HtmlText.h"

#include "Utf8.h"

#include <cstddef>
#include <cstdint>

namespace pinpost::answers {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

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
                // Tabs and newlines fall under this too, each replaced by one space.
                out += (c < 0x20 || c == 0x7F) ? ' ' : static_cast<char>(c);
            }
            ++i;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(bytes.substr(i));
        // Only one byte is skipped, so decoding resumes at the next: FF followed by "A" gives
        // U+FFFD and then "A".
        if (length == 0) {
            out += kReplacement;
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

std::string CellText(std::string_view bytes) {
    return Escape(bytes, false);
}

} // namespace pinpost::answers
