#pragma once

#include "ForwardDnsLines.h"
#include "PairRecord.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pinpost::store {

// The passive-DNS Common Output Format (the IETF draft draft-dulaunoy-dnsop-passive-dns-cof):
// one JSON object a line. A pair is an A or AAAA record: "rrname" the name, "rrtype" "A" or
// "AAAA", "rdata" the address. Sightings give "time_first", "time_last" (seconds since the
// epoch) and "count"; data imported without a time gives "zone_time_first" and
// "zone_time_last" instead, as the draft has it for zone files, so that an import is never
// passed off as a sighting. A pair known both ways has both.

// The record of one pair, without the line's end. The fields come in one fixed order, so that
// the same store always writes the same bytes.
std::string FormatCofRecord(const PairRecord& record);
// The same record added to the end of `out`, for a listing of many.
void AppendCofRecord(std::string& out, const PairRecord& record);

// Whether a line is a COF record (a JSON object with "rrname") rather than another data set's.
bool IsCofLine(std::string_view line);

// Reads COF lines back into pair records.
class CofLineReader {
public:
    // `importedAt`: the zone time of a record that gives no time at all.
    explicit CofLineReader(UnixSeconds importedAt);
    ~CofLineReader();
    CofLineReader(const CofLineReader&) = delete;
    CofLineReader& operator=(const CofLineReader&) = delete;

    // Appends the pairs of one line ("rdata" may be one address or a list of them). Records of
    // other types are Skipped; for a Bad line `why` says what is wrong.
    LineVerdict Read(std::string_view line, std::vector<PairRecord>& out, std::string& why);

private:
    struct Json;
    std::unique_ptr<Json> m_json;
    UnixSeconds m_importedAt;
};

} // namespace pinpost::store
