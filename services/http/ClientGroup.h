#pragma once

#include <string>
#include <string_view>

namespace pinpost::http {

// The group a client address counts in for per-client shares: a machine has all of 127/8 to
// itself, and an IPv6 host its whole /64, so each of these counts as one client. Any other IPv4
// address is a group of its own; an IPv4-mapped IPv6 address counts as its IPv4 address. Text
// that is no address is its own group.
std::string ClientGroup(std::string_view address);

} // namespace pinpost::http
