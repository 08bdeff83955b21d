#include "CofRecords.h"

#include "AsciiText.h"
#include "IpAddress.h"
#include "JsonLine.h"
#include "Sighting.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <simdjson.h>

namespace pinpost::store {

namespace {

// One record's line, built in a buffer sized for its worst case and added to the output in one
// piece: a listing writes a thousand records, and a dozen small appends each, every one checking
// the string's room, cost more than the writing itself.
class RecordWriter {
public:
    // The most a record can take: every byte of its two texts escaped, every number at its
    // longest, and the keys.
    static std::size_t MostFor(const PairRecord& record) {
        return 2 * (record.name.size() + record.address.size()) + 5 * kMostDigits + 160;
    }

    explicit RecordWriter(char* buffer) : m_start(buffer), m_at(buffer) {}

    void Text(std::string_view text) {
        std::memcpy(m_at, text.data(), text.size());
        m_at += text.size();
    }

    // A folded name is printable ASCII, but may hold '"' or '\\'.
    void JsonString(std::string_view text) {
        *m_at++ = '"';
        // Almost no name holds either, and memchr looks at many bytes at a time.
        if (!std::memchr(text.data(), '"', text.size()) &&
            !std::memchr(text.data(), '\\', text.size())) {
            Text(text);
            *m_at++ = '"';
            return;
        }
        for (const char c : text) {
            if (c == '"' || c == '\\')
                *m_at++ = '\\';
            *m_at++ = c;
        }
        *m_at++ = '"';
    }

    // `key` holds its comma, quotes and colon.
    void Field(std::string_view key, std::int64_t value) {
        Text(key);
        m_at = std::to_chars(m_at, m_at + kMostDigits, value).ptr;
    }

    std::string_view Written() const { return {m_start, static_cast<std::size_t>(m_at - m_start)}; }

private:
    static constexpr std::size_t kMostDigits = 20; // "-9223372036854775808"
    char* m_start;
    char* m_at;
};

void WriteCofRecord(RecordWriter& out, const PairRecord& record) {
    out.Text("{\"rrname\":");
    out.JsonString(record.name);
    out.Text(record.IsIpv6() ? ",\"rrtype\":\"AAAA\",\"rdata\":" : ",\"rrtype\":\"A\",\"rdata\":");
    out.JsonString(record.address);
    if (record.IsSighted()) {
        out.Field(",\"time_first\":", record.timeFirst);
        out.Field(",\"time_last\":", record.timeLast);
        out.Field(",\"count\":", record.count);
    }
    if (record.zoneFirst && record.zoneLast) {
        out.Field(",\"zone_time_first\":", *record.zoneFirst);
        out.Field(",\"zone_time_last\":", *record.zoneLast);
    }
    out.Text("}");
}

std::optional<std::int64_t> SecondsIn(simdjson::dom::element value) {
    std::int64_t number = 0;
    if (!value.get_int64().get(number))
        return number;
    std::string_view digits;
    if (!value.get_string().get(digits)) {
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (error == std::errc() && end == digits.data() + digits.size())
            return number;
    }
    return std::nullopt;
}

} // namespace

std::string FormatCofRecord(const PairRecord& record) {
    std::string out;
    AppendCofRecord(out, record);
    return out;
}

void AppendCofRecord(std::string& out, const PairRecord& record) {
    // A name is at most 253 bytes and an address 45, so the stack serves every stored record.
    char onStack[1024];
    const std::size_t most = RecordWriter::MostFor(record);
    std::unique_ptr<char[]> onHeap(most > sizeof onStack ? new char[most] : nullptr);
    RecordWriter writer(onHeap ? onHeap.get() : onStack);
    WriteCofRecord(writer, record);
    out += writer.Written();
}

bool IsCofLine(std::string_view line) {
    const std::string_view text = ascii::TrimSpace(line);
    return text.starts_with('{') && text.find("\"rrname\"") != std::string_view::npos;
}

struct CofLineReader::Json : JsonLine {};

CofLineReader::CofLineReader(UnixSeconds importedAt)
    : m_json(std::make_unique<Json>()), m_importedAt(importedAt) {}

CofLineReader::~CofLineReader() = default;

LineVerdict CofLineReader::Read(std::string_view line, std::vector<PairRecord>& out,
                                std::string& why) {
    using namespace simdjson;
    line = ascii::TrimSpace(line);
    if (line.empty())
        return LineVerdict::Blank;
    const auto bad = [&why](std::string reason) {
        why = std::move(reason);
        return LineVerdict::Bad;
    };

    dom::object object;
    if (!m_json->ParseObject(line, object))
        return bad("not a JSON object");

    std::string_view rrname, rrtype;
    dom::element rdata;
    bool hasRdata = false;
    std::optional<std::int64_t> times[4]; // time_first, time_last, zone_time_first, zone_time_last
    std::optional<std::int64_t> count;
    static constexpr std::string_view kTimeKeys[4] = {"time_first", "time_last", "zone_time_first",
                                                      "zone_time_last"};
    for (const auto [key, value] : object) {
        if (key == "rrname") {
            if (value.get_string().get(rrname))
                return bad("\"rrname\" is not a string");
        } else if (key == "rrtype") {
            if (value.get_string().get(rrtype))
                return bad("\"rrtype\" is not a string");
        } else if (key == "rdata") {
            rdata = value;
            hasRdata = true;
        } else if (key == "count") {
            count = SecondsIn(value);
            if (!count || *count < 0)
                return bad("\"count\" is not a number");
        } else {
            for (int i = 0; i < 4; ++i)
                if (key == kTimeKeys[i] && !(times[i] = SecondsIn(value)))
                    return bad("\"" + std::string(key) + "\" is not a number of seconds");
        }
    }
    if (rrname.empty() || rrtype.empty() || !hasRdata)
        return bad("\"rrname\", \"rrtype\" or \"rdata\" is missing");
    const bool isA = ascii::EqualsIgnoreCase(rrtype, "A");
    if (!isA && !ascii::EqualsIgnoreCase(rrtype, "AAAA"))
        return LineVerdict::Skipped;
    const auto name = FoldHostName(rrname);
    if (!name)
        return bad("\"rrname\" is not a host name");
    if (times[0].has_value() != times[1].has_value() ||
        times[2].has_value() != times[3].has_value())
        return bad("a first time without a last time, or the other way round");

    PairRecord record;
    record.name = *name;
    if (times[0]) {
        record.timeFirst = *times[0];
        record.timeLast = *times[1];
        // A sighted record without a count was seen at least once, twice when the times differ.
        record.count = count ? std::max<std::int64_t>(*count, 1) : (*times[0] == *times[1] ? 1 : 2);
    }
    if (times[2]) {
        record.zoneFirst = times[2];
        record.zoneLast = times[3];
    } else if (!times[0]) {
        // No time at all: known to be there when it was imported, as a zone file says.
        record.zoneFirst = m_importedAt;
        record.zoneLast = m_importedAt;
    }
    if (!record.IsSighted()) {
        record.timeFirst = *record.zoneFirst;
        record.timeLast = *record.zoneLast;
    }

    // One address, or a list of them.
    std::vector<std::string_view> addresses;
    std::string_view one;
    dom::array list;
    if (!rdata.get_string().get(one)) {
        addresses.push_back(one);
    } else if (!rdata.get_array().get(list)) {
        for (const auto item : list) {
            if (item.get_string().get(one))
                return bad("\"rdata\" holds something other than text");
            addresses.push_back(one);
        }
    } else {
        return bad("\"rdata\" is neither text nor a list of text");
    }
    if (addresses.empty())
        return bad("\"rdata\" is empty");
    const std::size_t before = out.size();
    for (const std::string_view text : addresses) {
        const auto address = IpAddress::Parse(text);
        if (!address || address->IsV4() != isA) {
            out.resize(before);
            return bad(isA ? "not an IPv4 address" : "not an IPv6 address");
        }
        record.address = address->ToString();
        out.push_back(record);
    }
    return LineVerdict::Observed;
}

} // namespace pinpost::store
