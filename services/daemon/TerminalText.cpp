/*
 * Makes text fit for a terminal: untrusted lines are cut and masked, counts and durations
 * formatted.
 */
#include "TerminalText.h"

#include <cstdio>

namespace pinpost::daemon {

namespace {

constexpr std::size_t kShownLineBytes = 80;

} // namespace

std::string Printable(std::string_view line) {
    std::string shown(line.substr(0, kShownLineBytes));
    for (char& c : shown)
        if (c < ' ' || c > '~')
            c = '?';
    if (line.size() > kShownLineBytes)
        shown += "...";
    return shown;
}

std::string Grouped(std::uint64_t number) {
    // Built forwards rather than by inserting commas: g++ 12 at -O2 warns (-Wrestrict) on the
    // insert, wrongly.
    const std::string digits = std::to_string(number);
    std::string grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    for (std::size_t at = 0; at < digits.size(); ++at) {
        // A comma goes where a multiple of three digits remains: 1234567 gets one with 6 left and
        // one with 3 left.
        if (at > 0 && (digits.size() - at) % 3 == 0)
            grouped += ',';
        grouped += digits[at];
    }
    return grouped;
}

std::string Minutes(double seconds) {
    // Rounds before splitting, so 59.6 gives "1:00", never "0:60".
    const auto whole = static_cast<long long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

} // namespace pinpost::daemon
