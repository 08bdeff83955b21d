#pragma once

#include "Sighting.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pinpost::store {

class ResolverLogLines;

// What one line of a forward-DNS data set gave.
enum class LineVerdict {
    Blank,    // empty, a comment, or a zone file's $ORIGIN or $TTL
    Skipped,  // a well-formed record of another type (NS, CNAME, MX ...)
    Observed, // one or more sightings
    Bad,      // none of the forms below
};

// Reads forward-DNS data sets line by line, in any of these forms (one file may mix them):
//   JSON lines as public forward-DNS data sets give them:
//     {"timestamp":"1700000000","name":"www.example.com","type":"a","value":"192.0.2.1"}
//     (type "a" with an IPv4 value, or "aaaa" with an IPv6 one)
//   zone file records in the one-line form: owner [ttl] [class] A|AAAA address
//     ($ORIGIN, absolute or relative to the one before, "@" and relative owners are followed;
//     a line starting with a blank has the previous owner; $INCLUDE, $GENERATE and any other
//     directive are bad lines, so that what is not read is said)
//   a name and an address, either way round, separated by blanks, a comma or a tab (CSV or TSV,
//     quotes around a field allowed), or a hosts file line: address name [alias ...]
//   resolvers' logs: Zeek's dns.log (TSV or JSON) and dnsmasq's query log (ResolverLogLines)
// A name is refused unless its last label holds a letter (a number is no host name); a JSON
// timestamp, unless it lies between 1970 and a day after the import.
// A line is read by itself but for the zone file's origin and owner, and Zeek's "#fields"
// header, which carry over.
class ForwardDnsLineReader {
public:
    // `importedAt`: the time of sightings whose line gives none (marked `undated`).
    explicit ForwardDnsLineReader(UnixSeconds importedAt);
    ~ForwardDnsLineReader();
    ForwardDnsLineReader(const ForwardDnsLineReader&) = delete;
    ForwardDnsLineReader& operator=(const ForwardDnsLineReader&) = delete;

    // Appends the line's sightings to `out`. For a bad line, `why` says what is wrong.
    LineVerdict Read(std::string_view line, std::vector<Sighting>& out, std::string& why);

private:
    LineVerdict ReadJson(std::string_view line, std::vector<Sighting>& out, std::string& why);
    LineVerdict ReadZoneOrPair(std::string_view line, std::vector<Sighting>& out, std::string& why);
    LineVerdict ReadDirective(std::span<const std::string_view> tokens, std::string& why);

    struct Json;
    std::unique_ptr<Json> m_json;
    std::unique_ptr<ResolverLogLines> m_resolverLogs;
    UnixSeconds m_importedAt;
    std::string m_origin;
    std::string m_lastOwner;
};

} // namespace pinpost::store
