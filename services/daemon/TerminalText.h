#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pinpost::daemon {

// A line from a user's file as it may be shown on a terminal: cut short, and with control bytes
// (an escape sequence, say) and bytes outside ASCII as "?".
std::string Printable(std::string_view line);

// 1234567 as "1,234,567".
std::string Grouped(std::uint64_t number);

// Seconds as "M:SS".
std::string Minutes(double seconds);

} // namespace pinpost::daemon
