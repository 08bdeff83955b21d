/*
 * Wraps the blocking system look-ups in RunBounded, so a caller waits no longer than the time-out.
 * A look-up can outlive the call that began it, so each lambda owns copies of its input and
 * touches neither the Resolver nor the caller's buffers.
 */
#include "Resolver.h"

#include "BoundedCall.h"
#include "Ipv4Address.h"

#include <netdb.h>
#include <sys/socket.h>

namespace pinpost::services {

std::optional<in_addr> Resolver::AddressOf(std::string_view name) const {
    // getaddrinfo takes a C string, which ends at the first NUL: without the test, "a", NUL, "b"
    // would be looked up as "a".
    if (!m_enabled || name.empty() || name.size() > 253 ||
        name.find('\0') != std::string_view::npos)
        return std::nullopt;
    const auto text = RunBounded(
        [name = std::string(name)]() -> std::optional<std::string> {
            addrinfo hints{};
            hints.ai_family = AF_INET;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* results = nullptr;
            if (getaddrinfo(name.c_str(), nullptr, &hints, &results) != 0)
                return std::nullopt;
            std::optional<std::string> first;
            // The address is copied out as text before the list is freed, and text is also what
            // RunBounded can carry; the caller parses it back.
            if (results != nullptr && results->ai_family == AF_INET)
                first =
                    FormatIpv4(reinterpret_cast<const sockaddr_in*>(results->ai_addr)->sin_addr);
            freeaddrinfo(results);
            return first;
        },
        m_timeout);
    return text ? ParseIpv4(*text) : std::nullopt;
}

std::optional<std::string> Resolver::NameOf(const in_addr& address) const {
    if (!m_enabled)
        return std::nullopt;
    return RunBounded(
        [address]() -> std::optional<std::string> {
            sockaddr_in peer{};
            peer.sin_family = AF_INET;
            peer.sin_addr = address;
            char host[NI_MAXHOST] = {};
            // NI_NAMEREQD makes an address without a name fail here instead of returning its
            // digits.
            if (getnameinfo(reinterpret_cast<const sockaddr*>(&peer), sizeof peer, host,
                            sizeof host, nullptr, 0, NI_NAMEREQD) != 0)
                return std::nullopt;
            return std::string(host);
        },
        m_timeout);
}

} // namespace pinpost::services
