#pragma once

#include "ForwardDnsLines.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pinpost::store {

// Reads the DNS logs that resolvers and network monitors write, line by line, for the import:
//   Zeek's dns.log as TSV: its "#fields" header names the columns (ts, query, qtype_name,
//     rcode_name, answers are read); the data lines that follow have that many tab-separated
//     fields. Or as JSON lines: {"ts":1700000000.5,"query":"www.example","qtype_name":"A",
//     "rcode_name":"NOERROR","answers":["www.example.net","192.0.2.1"],...}.
//     Every address among the answers of an A or AAAA query is a sighting of the name queried,
//     and of the last name before it among the answers (the canonical name a CNAME chain ends
//     at), seen at `ts`.
//   dnsmasq's (and Pi-hole's) query log: "Dec 16 13:00:01 dnsmasq[812]: reply NAME is ADDRESS"
//     (also "cached NAME is ADDRESS"); replies that are no address (<CNAME>, NXDOMAIN, NODATA)
//     are skipped, as are its other lines (query, forwarded ...). dnsmasq logs a CNAME answer as
//     "reply ASKED is <CNAME>" (one such line per link), then the lines of the canonical name the
//     chain ends at: their addresses are sightings of ASKED too. The chain ends at the first line
//     for another name, another query (with log-queries=extra) or any other dnsmasq line. The
//     syslog time is read in this machine's time zone, in the year of the import (the year before
//     when that would lie ahead of it).
class ResolverLogLines {
public:
    explicit ResolverLogLines(UnixSeconds importedAt);
    ~ResolverLogLines();
    ResolverLogLines(const ResolverLogLines&) = delete;
    ResolverLogLines& operator=(const ResolverLogLines&) = delete;

    // The line's verdict when it is a line of one of these logs (appending its sightings, or
    // saying in `why` what is wrong); nothing when it is not, for another reader to take.
    std::optional<LineVerdict> Read(std::string_view line, std::vector<Sighting>& out,
                                    std::string& why);

private:
    std::optional<LineVerdict> ReadZeekTsv(std::string_view line, std::vector<Sighting>& out,
                                           std::string& why);
    LineVerdict ReadZeekJson(std::string_view line, std::vector<Sighting>& out, std::string& why);
    std::optional<LineVerdict> ReadDnsmasq(std::string_view line, std::vector<Sighting>& out);

    struct Json;
    std::unique_ptr<Json> m_json;
    UnixSeconds m_importedAt;
    // A dnsmasq CNAME answer being read: the name asked, the canonical name once a line has
    // named it, and the text before "reply" that its lines share.
    struct DnsmasqChain {
        std::string asked;
        std::string canonical;
        std::string query;
    };
    DnsmasqChain m_chain;
    // Zeek TSV columns from the last "#fields" header; no header read: m_fieldCount is 0.
    std::size_t m_fieldCount = 0;
    std::size_t m_ts = 0, m_query = 0, m_qtype = 0, m_rcode = 0, m_answers = 0;
};

} // namespace pinpost::store
