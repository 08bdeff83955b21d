/*
 * Splits HOST:PORT text into an endpoint, joins one back with IPv6 hosts in brackets, and
 * recognises loopback hosts without a name lookup.
 */
#include "Endpoint.h"

#include "Exception.h"

#include <arpa/inet.h>

namespace pinpost::http {

Endpoint ParseEndpoint(const std::string& text) {
    // The last colon splits, as an IPv6 host has its own: "[::1]:80" gives "[::1]" and "80".
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
        throw Exception("\"" + text + "\" is not HOST:PORT");
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    const std::string port = text.substr(colon + 1);
    // At most five digits reach stoi, so it cannot overflow; 99999 still fails the range test.
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(port) > 65535)
        throw Exception("\"" + text + "\" has no port from 0 to 65535");
    return {host, std::stoi(port)};
}

std::string FormatEndpoint(const Endpoint& endpoint) {
    const bool ipv6 = endpoint.host.find(':') != std::string::npos;
    return (ipv6 ? "[" + endpoint.host + "]" : endpoint.host) + ":" + std::to_string(endpoint.port);
}

bool IsLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "::1")
        return true;
    in_addr address{};
    return host.find('\0') == std::string::npos &&
           inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

} // namespace pinpost::http
