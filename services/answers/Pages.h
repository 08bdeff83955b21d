#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pinpost::answers {

// The three services' pages, UTF-8, one line per fact, in the forms the Pinpost client's
// patterns read. The client shows what it captures as it stands, so location values are written
// as they are but for "<" and ">" as entities (no value can end its cell or forge a row); host
// names and echoed request text are fully escaped ("&", "<", ">" and '"').

// The name-to-address answer. With an address, the page has the line
//   Lookup IP Address: <a href="/lookups/iplocation.asp?ipaddress=A">A</a>
// on its own; without one, it has no such line. `address` must be an address in its canonical
// form (a dotted quad, or IPv6 as RFC 5952 writes it).
std::string AddressPage(std::string_view target, const std::optional<std::string>& address);

struct LocationFacts {
    std::string city;
    std::string country;
    std::string state;
    std::string countryCode{}; // ISO 3166-1 alpha-2
    std::string latitude{};    // decimal degrees, e.g. "59.9127"
    std::string longitude{};
    std::string asNumber{};       // "AS" and the number, e.g. "AS2119"
    std::string asOrganisation{}; // the AS's holder
};

// The location answer: one table row a line for each fact that is not empty, e.g.
//   <tr><td>City</td><td align=left><b>Oslo</b></td></tr>
// then "Country", then "State or Region", then "Country code", "Latitude", "Longitude",
// "AS number" and "AS organisation"; and the credits the data's licences ask for (DB-IP's; and
// with an AS row, the AS data's sources). The window reads the first three with patterns
// that take the first matching row, each within its line: the later rows, each on a line of
// its own and with labels none of those patterns reads, leave what they capture as it was.
std::string LocationPage(std::string_view address, const LocationFacts& facts);

// The reverse-IP answer: one line per name, in the given order,
//   <a href="/whois/NAME">Whois</a> NAME
// then, when `more`, a line saying that more names are known than listed (the count line then
// says "more than" the number listed).
std::string ReverseIpPage(std::string_view address, const std::vector<std::string>& names,
                          bool more = false);

// A short page for an HTTP failure.
std::string ErrorPage(int status, std::string_view reason);

} // namespace pinpost::answers
