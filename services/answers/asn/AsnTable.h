#pragma once

#include <cstdint>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pinpost::answers {

// The autonomous system an address is announced from.
struct AsRecord {
    std::uint32_t number = 0;
    std::string organisation; // may be empty
};

// Address ranges and the AS announcing each, as the @ip-location-db/asn data set lists them
// (RouteViews, the five RIRs and DB-IP's IP to ASN Lite, CC BY 4.0): CSV lines
//   start,end,number,organisation
// with the inclusive range's ends as IPv4 or IPv6 addresses and the organisation quoted when it
// holds a comma (a doubled quote inside quotes is a quote). Held as two sorted arrays of fixed-size
// ranges, one a family, and one pool of the organisations' texts, each text once: about 16 bytes
// an IPv4 range and 40 an IPv6 range besides the texts. A look-up is a binary search. Read-only
// once made, so many threads may look up at once.
class AsnTable {
public:
    // Adds the ranges of one CSV text; returns how many of its lines were not ranges (blank
    // lines aside). Lines whose ends are not both addresses of one family, with the start after
    // the end, or without a number that fits 32 bits, are such lines. Pure: no file, no failure.
    std::size_t AddCsv(std::string_view text);

    // Sorts what was added; call once after the last AddCsv and before any look-up. Ranges are
    // expected not to overlap: where they do, the last one starting at or before an address is
    // the only one asked.
    void Finish();

    // Reads and adds each file, then finishes. Throws pinpost::Exception naming the file when
    // one is no regular file, cannot be read, or holds lines but no range.
    static AsnTable FromFiles(const std::vector<std::string>& paths);

    std::optional<AsRecord> Lookup(const in_addr& address) const;
    std::optional<AsRecord> Lookup(const in6_addr& address) const;

    std::size_t RangeCount() const { return m_v4.size() + m_v6.size(); }

private:
    struct Range4 {
        std::uint32_t first;
        std::uint32_t last;
        std::uint32_t number;
        std::uint32_t organisation; // index into m_organisationStart
    };
    struct Address6 {
        std::uint64_t high;
        std::uint64_t low;
        friend auto operator<=>(const Address6&, const Address6&) = default;
    };
    struct Range6 {
        Address6 first;
        Address6 last;
        std::uint32_t number;
        std::uint32_t organisation;
    };

    static Address6 ValueOf(const in6_addr& address);
    std::uint32_t Organisation(std::string_view text);
    AsRecord Record(std::uint32_t number, std::uint32_t organisation) const;

    std::vector<Range4> m_v4;
    std::vector<Range6> m_v6;
    std::string m_organisations;                    // every text, one after another
    std::vector<std::uint32_t> m_organisationStart; // where each begins; one more at the end
    std::unordered_map<std::string, std::uint32_t> m_organisationIndex; // while adding only
};

} // namespace pinpost::answers
