#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace pinpost::lookup {

// Turns a URL's host into the one IPv4 address the client connects to. A seam: tests give
// service names loopback addresses without touching the system's resolver.
class HostResolver {
public:
    virtual ~HostResolver() = default;
    // The address in host byte order, within `timeout`. Failures throw ExchangeError with the
    // socket error set; running out of time is a temporary failure (11002).
    virtual std::uint32_t ResolveIpv4(const std::string& host,
                                      std::chrono::milliseconds timeout) const = 0;
};

} // namespace pinpost::lookup
