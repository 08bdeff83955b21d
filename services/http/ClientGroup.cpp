/*
 * Turns an address's text into a group key by parsing it as IPv4, then as IPv6, so different
 * spellings of one IPv6 address share a key.
 */
#include "ClientGroup.h"

#include <arpa/inet.h>
#include <cstring>

namespace pinpost::http {

namespace {

std::string GroupOfV4(const in_addr& v4) {
    if ((ntohl(v4.s_addr) >> 24) == 127)
        return "127.0.0.0/8";
    char text[INET_ADDRSTRLEN] = {};
    return inet_ntop(AF_INET, &v4, text, sizeof text);
}

} // namespace

std::string ClientGroup(std::string_view address) {
    const std::string text(address);
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1)
        return GroupOfV4(v4);
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) != 1)
        return text;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        // The IPv4 address is the last 4 of the 16 bytes, already in network order.
        std::memcpy(&v4.s_addr, v6.s6_addr + 12, 4);
        return GroupOfV4(v4);
    }
    // Clearing the low 8 bytes leaves only the 64-bit prefix.
    std::memset(v6.s6_addr + 8, 0, 8);
    char out[INET6_ADDRSTRLEN] = {};
    return std::string(inet_ntop(AF_INET6, &v6, out, sizeof out)) + "/64";
}

} // namespace pinpost::http
