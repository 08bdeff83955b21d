#pragma once

#include "IpAddress.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace pinpost::answers {

// Look-ups through c-ares against the name servers given ("address[:port]" entries separated by
// commas), after the hosts file, on the caller's thread and never longer than `timeout`.
// Nothing when the servers give no answer in time, or a failure.

// The first IPv4 address of `name`; when it has none, its first IPv6 address.
std::optional<store::IpAddress> AskNameServersForAddress(const std::string& nameServers,
                                                         std::string_view name,
                                                         std::chrono::milliseconds timeout);

// The name a reverse look-up gives `address`.
std::optional<std::string> AskNameServersForName(const std::string& nameServers,
                                                 const store::IpAddress& address,
                                                 std::chrono::milliseconds timeout);

} // namespace pinpost::answers
