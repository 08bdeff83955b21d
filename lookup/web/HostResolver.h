#pragma once

#include <cstdint>
#include <string>

namespace pinpost {

// Turns a URL's host into the one IPv4 address the client connects to. A seam: tests give
// service names loopback addresses without touching the system's resolver.
class HostResolver {
public:
    virtual ~HostResolver() = default;
    // The address in host byte order. Failures throw ExchangeError with the socket error set.
    virtual std::uint32_t ResolveIpv4(const std::string& host) const = 0;
};

// "localhost" in any case is 127.0.0.1 without a lookup; a literal IPv4 address is taken as
// is; any other name goes to the system resolver, and only its first IPv4 address is used.
class SystemResolver final : public HostResolver {
public:
    std::uint32_t ResolveIpv4(const std::string& host) const override;
};

} // namespace pinpost
