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
    std::string digits = std::to_string(number);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

std::string Minutes(double seconds) {
    const auto whole = static_cast<long long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

} // namespace pinpost::daemon
