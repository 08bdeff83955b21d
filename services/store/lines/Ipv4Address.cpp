#include "Ipv4Address.h"

#include <arpa/inet.h>

namespace pinpost::store {

std::optional<in_addr> ParseIpv4(std::string_view text) {
    // inet_pton reads a NUL-terminated string; the longest dotted quad has 15 characters.
    if (text.empty() || text.size() > 15 || text.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string terminated(text);
    in_addr address{};
    if (inet_pton(AF_INET, terminated.c_str(), &address) != 1)
        return std::nullopt;
    return address;
}

std::string FormatIpv4(const in_addr& address) {
    // By hand: inet_ntop formats through sprintf, a cost per sighting that showed in the dnstap
    // input's profile.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&address.s_addr);
    char text[INET_ADDRSTRLEN];
    char* at = text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            *at++ = '.';
        const unsigned value = bytes[i];
        if (value >= 100)
            *at++ = static_cast<char>('0' + value / 100);
        if (value >= 10)
            *at++ = static_cast<char>('0' + value / 10 % 10);
        *at++ = static_cast<char>('0' + value % 10);
    }
    return std::string(text, at);
}

} // namespace pinpost::store
