#pragma once

#include <netinet/in.h>
#include <optional>
#include <string>
#include <string_view>

namespace pinpost::store {

// A strict dotted quad: four decimal numbers 0-255 without leading zeros, nothing around them.
// Anything else (a name, an octal or shortened form, an IPv6 address) gives nothing, so a value
// that passes can be placed in a page or a URL as it is.
std::optional<in_addr> ParseIpv4(std::string_view text);

std::string FormatIpv4(const in_addr& address);

} // namespace pinpost::store
