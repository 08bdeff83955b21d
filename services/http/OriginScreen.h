#pragma once

#include "Message.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pinpost::http {

// The "Host" values a listener answers to: its own listening address (any address literal when
// it listens on all of them), "localhost", and the names its operator gives (a team server
// reached by name), each with or without the listening port, names without regard to case.
class AllowedHosts {
public:
    // `address`: the listening address as text (IPv6 without brackets).
    AllowedHosts(std::string address, std::uint16_t port, std::vector<std::string> names = {});

    bool Allows(std::string_view host) const;

private:
    std::string m_address;
    bool m_anyAddress = false;
    std::uint16_t m_port;
    std::vector<std::string> m_names; // lower case, "localhost" among them
};

// The check that keeps web pages away: a browser can be made to send a request to a loopback
// server from any page, by a cross-site form or under a name rebound to 127.0.0.1, and always
// says so by an "Origin", "Referer" or "Sec-Fetch-" header or by a "Host" that is the page's
// name. Programs send none of these. Returns 403 for such a request, else 0.
// Without `allowed`, "Host" is not looked at.
int ScreenOrigin(const Headers& headers, const AllowedHosts* allowed);

} // namespace pinpost::http
