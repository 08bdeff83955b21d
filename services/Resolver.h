#pragma once

#include <chrono>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <string_view>

namespace pinpost::services {

// The system resolver (getaddrinfo/getnameinfo, so nsswitch, /etc/hosts and DNS as configured),
// each call bounded by a time-out so that an offline machine answers quickly. A call that runs
// out of time, or that the resolver answers with a failure, gives nothing.
class Resolver {
public:
    explicit Resolver(std::chrono::milliseconds timeout) : m_timeout(timeout) {}

    // A resolver that knows nothing: for a machine (or a test) whose answers must come from
    // the hosts file alone, without a packet leaving it.
    static Resolver None() {
        Resolver none(std::chrono::milliseconds(0));
        none.m_enabled = false;
        return none;
    }

    // The first IPv4 address the resolver gives `name`. Names longer than a DNS name can be
    // (253 characters) or holding a NUL are not looked up.
    std::optional<in_addr> AddressOf(std::string_view name) const;

    // The name a reverse look-up (PTR) gives `address`; numeric answers do not count.
    std::optional<std::string> NameOf(const in_addr& address) const;

private:
    std::chrono::milliseconds m_timeout;
    bool m_enabled = true;
};

} // namespace pinpost::services
