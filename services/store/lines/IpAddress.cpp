/*
 * Turns address text into binary and back, trying the IPv4 form before the IPv6 one. Reading IPv6
 * is left to inet_pton, while writing it is done here in three steps: build the eight 16-bit
 * groups, choose the zero run to shorten, then write the groups around it.
 */
#include "IpAddress.h"

#include "Ipv4Address.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>

namespace pinpost::store {

std::optional<IpAddress> IpAddress::Parse(std::string_view text) {
    if (const auto v4 = ParseIpv4(text))
        return IpAddress(*v4);
    if (const auto v6 = ParseIpv6(text))
        return IpAddress(*v6);
    return std::nullopt;
}

std::string IpAddress::ToString() const {
    return m_isV4 ? FormatIpv4(m_v4) : FormatIpv6(m_v6);
}

bool operator==(const IpAddress& a, const IpAddress& b) {
    if (a.m_isV4 != b.m_isV4)
        return false;
    return a.m_isV4 ? a.m_v4.s_addr == b.m_v4.s_addr
                    : std::memcmp(&a.m_v6, &b.m_v6, sizeof a.m_v6) == 0;
}

std::optional<in6_addr> ParseIpv6(std::string_view text) {
    // inet_pton reads a NUL-terminated string; the longest form it takes has 45 characters
    // (six groups of four digits and a dotted quad).
    if (text.empty() || text.size() > 45 || text.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string terminated(text);
    in6_addr address{};
    if (inet_pton(AF_INET6, terminated.c_str(), &address) != 1)
        return std::nullopt;
    return address;
}

std::string FormatIpv6(const in6_addr& address) {
    unsigned groups[8];
    // The bytes are in network order, high byte first: 0x20 and 0x01 give 0x2001.
    for (int i = 0; i < 8; ++i)
        groups[i] = (unsigned{address.s6_addr[2 * i]} << 8) | address.s6_addr[2 * i + 1];

    // The IPv4-mapped range keeps its dotted quad, as RFC 5952 (section 5) recommends.
    const bool mapped = groups[0] == 0 && groups[1] == 0 && groups[2] == 0 && groups[3] == 0 &&
                        groups[4] == 0 && groups[5] == 0xffff;
    const int hexGroups = mapped ? 6 : 8;

    // The longest run of zero groups, the first of equal ones; a single zero stays "0".
    int bestStart = -1;
    // Starting at 1 with a strict comparison means that only a run of two or more wins, and that a
    // later run of equal length does not replace the first. In 2001:db8:0:1:0:0:0:1 the run at 2
    // has length 1 and is passed over; the one at 4 has length 3 and gives "2001:db8:0:1::1".
    int bestLength = 1;
    for (int i = 0; i < hexGroups;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        int end = i;
        while (end < hexGroups && groups[end] == 0)
            ++end;
        if (end - i > bestLength) {
            bestStart = i;
            bestLength = end - i;
        }
        i = end;
    }

    std::string text;
    char group[8];
    for (int i = 0; i < hexGroups; ++i) {
        if (i == bestStart) {
            text += "::";
            // The loop's own ++i makes the last step: with start 4 and length 3, `i` becomes 6
            // here and 7 for the next round.
            i += bestLength - 1;
            continue;
        }
        if (!text.empty() && text.back() != ':')
            text += ':';
        std::snprintf(group, sizeof group, "%x", groups[i]);
        text += group;
    }
    if (mapped) {
        if (text.back() != ':')
            text += ':';
        in_addr v4{};
        std::memcpy(&v4, &address.s6_addr[12], sizeof v4);
        text += FormatIpv4(v4);
    }
    return text;
}

} // namespace pinpost::store
