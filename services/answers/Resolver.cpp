/*
 * Turns names into addresses and addresses into names, by one of two routes. A disabled resolver
 * answers nothing; one with name servers hands the look-up to the c-ares functions; otherwise the
 * blocking system call runs inside RunBounded, which applies the time-out. Functions given to
 * RunBounded return optional text, so AddressOf passes its address through as a string and parses
 * it again.
 */
#include "Resolver.h"

#include "BoundedCall.h"
#include "NameServerQuery.h"

#include <netdb.h>
#include <sys/socket.h>

namespace pinpost::answers {

// A name of 253 characters is looked up, one of 254 is not. A NUL is refused because c_str() would
// end the name there: "a.example", NUL, "b" would be asked as "a.example".
std::optional<store::IpAddress> Resolver::AddressOf(std::string_view name) const {
    if (!m_enabled || name.empty() || name.size() > 253 ||
        name.find('\0') != std::string_view::npos)
        return std::nullopt;
    if (!m_nameServers.empty())
        return AskNameServersForAddress(m_nameServers, name, m_timeout);
    // Both families in one call (the A and AAAA queries go out together), so a name with only
    // an IPv6 address costs no second wait.
    const auto text = RunBounded(
        [name = std::string(name)]() -> std::optional<std::string> {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            // One socket type, so that an address is not listed again for each type.
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* results = nullptr;
            // On failure there is no list, hence nothing to free.
            if (getaddrinfo(name.c_str(), nullptr, &hints, &results) != 0)
                return std::nullopt;
            std::optional<store::IpAddress> v4;
            std::optional<store::IpAddress> v6;
            // Stops at the first IPv4 address; an IPv6 address met earlier is kept only as second
            // choice.
            for (const addrinfo* at = results; at != nullptr && !v4; at = at->ai_next) {
                if (at->ai_family == AF_INET)
                    v4 = store::IpAddress(
                        reinterpret_cast<const sockaddr_in*>(at->ai_addr)->sin_addr);
                else if (at->ai_family == AF_INET6 && !v6)
                    v6 = store::IpAddress(
                        reinterpret_cast<const sockaddr_in6*>(at->ai_addr)->sin6_addr);
            }
            // The list is freed before the check below, so both ways out release it.
            freeaddrinfo(results);
            if (!v4 && !v6)
                return std::nullopt;
            return (v4 ? v4 : v6)->ToString();
        },
        m_timeout);
    return text ? store::IpAddress::Parse(*text) : std::nullopt;
}

std::optional<std::string> Resolver::NameOf(const store::IpAddress& address) const {
    if (!m_enabled)
        return std::nullopt;
    if (!m_nameServers.empty())
        return AskNameServersForName(m_nameServers, address, m_timeout);
    return RunBounded(
        [address]() -> std::optional<std::string> {
            // Large enough and suitably aligned for either family; `size` tells getnameinfo how
            // much of it is in use.
            sockaddr_storage peer{};
            socklen_t size = 0;
            if (address.IsV4()) {
                auto& v4 = reinterpret_cast<sockaddr_in&>(peer);
                v4.sin_family = AF_INET;
                v4.sin_addr = address.V4();
                size = sizeof v4;
            } else {
                auto& v6 = reinterpret_cast<sockaddr_in6&>(peer);
                v6.sin6_family = AF_INET6;
                v6.sin6_addr = address.V6();
                size = sizeof v6;
            }
            char host[NI_MAXHOST] = {};
            // NI_NAMEREQD makes an address without a name a failure; otherwise its digits would
            // come back as if they were a name.
            if (getnameinfo(reinterpret_cast<const sockaddr*>(&peer), size, host, sizeof host,
                            nullptr, 0, NI_NAMEREQD) != 0)
                return std::nullopt;
            return std::string(host);
        },
        m_timeout);
}

} // namespace pinpost::answers
