#pragma once

#include "IpAddress.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace pinpost::answers {

// The system resolver (getaddrinfo/getnameinfo, so nsswitch, /etc/hosts and DNS as configured),
// each call bounded by a time-out so that an offline machine answers quickly. A call that runs
// out of time, or that the resolver answers with a failure, gives nothing.
// Given name servers, it asks them instead (c-ares: the hosts file, then those servers), on
// the caller's thread within the same time-out.
class Resolver {
public:
    // `nameServers`: "address[:port]" entries separated by commas; empty: the system's resolver.
    explicit Resolver(std::chrono::milliseconds timeout, std::string nameServers = {})
        : m_timeout(timeout), m_nameServers(std::move(nameServers)) {}

    // A resolver that knows nothing: for a machine (or a test) whose answers must come from
    // the hosts file alone, without a packet leaving it.
    static Resolver None() {
        Resolver none(std::chrono::milliseconds(0));
        none.m_enabled = false;
        return none;
    }

    // The first IPv4 address the resolver gives `name`; when it gives none, its first IPv6
    // address. Names longer than a DNS name can be (253 characters) or holding a NUL are not
    // looked up.
    std::optional<store::IpAddress> AddressOf(std::string_view name) const;

    // The name a reverse look-up (PTR, in in-addr.arpa or ip6.arpa) gives `address`; numeric
    // answers do not count.
    std::optional<std::string> NameOf(const store::IpAddress& address) const;

private:
    std::chrono::milliseconds m_timeout;
    std::string m_nameServers;
    bool m_enabled = true;
};

} // namespace pinpost::answers
