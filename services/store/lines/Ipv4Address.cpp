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
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

} // namespace pinpost::store
