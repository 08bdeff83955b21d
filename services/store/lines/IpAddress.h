#pragma once

#include <netinet/in.h>
#include <optional>
#include <string>
#include <string_view>

namespace pinpost::store {

// An IPv4 or an IPv6 address, as the three services take and give them.
class IpAddress {
public:
    explicit IpAddress(const in_addr& v4) : m_isV4(true), m_v4(v4) {}
    explicit IpAddress(const in6_addr& v6) : m_isV4(false), m_v6(v6) {}

    // A strict dotted quad (ParseIpv4), or an IPv6 address in any text form inet_pton(3) takes:
    // any case, leading zeros, a zero run written out or compressed, a dotted quad in the last
    // 32 bits. Nothing around it: no brackets, no zone ("%eth0"), no prefix length, no blanks.
    static std::optional<IpAddress> Parse(std::string_view text);

    bool IsV4() const { return m_isV4; }
    const in_addr& V4() const { return m_v4; }
    const in6_addr& V6() const { return m_v6; }

    // The canonical text: a dotted quad, or IPv6 as RFC 5952 writes it.
    std::string ToString() const;

    friend bool operator==(const IpAddress& a, const IpAddress& b);

private:
    bool m_isV4;
    in_addr m_v4{};
    in6_addr m_v6{};
};

// Any IPv6 text form inet_pton(3) takes (see IpAddress::Parse); nothing for anything else.
std::optional<in6_addr> ParseIpv6(std::string_view text);

// RFC 5952's text form: lower-case hexadecimal without leading zeros, the longest run of two or
// more zero groups (the first of equal runs) written "::", and the last 32 bits of an
// IPv4-mapped address (::ffff:0:0/96) as a dotted quad. One text per address, so a value that
// passes can be compared as text and placed in a page or a URL as it is.
std::string FormatIpv6(const in6_addr& address);

} // namespace pinpost::store
