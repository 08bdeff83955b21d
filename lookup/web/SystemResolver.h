#pragma once

#include "HostResolver.h"

#include <string>

namespace pinpost::lookup {

// "localhost" in any case is 127.0.0.1 without a lookup; a literal IPv4 address is taken as
// is; any other name is looked up in the hosts file and through the name servers the system is
// configured with (or those given), and only the first IPv4 address is used. The lookup runs in
// place, on the caller's thread, and never takes longer than its time-out: getaddrinfo() has no
// bound of its own, so the resolver is c-ares.
class SystemResolver final : public HostResolver {
public:
    SystemResolver() = default;
    // `nameServers`: "address:port" entries separated by commas, in place of the system's.
    explicit SystemResolver(std::string nameServers) : m_nameServers(std::move(nameServers)) {}

    std::uint32_t ResolveIpv4(const std::string& host,
                              std::chrono::milliseconds timeout) const override;

private:
    std::string m_nameServers;
};

} // namespace pinpost::lookup
