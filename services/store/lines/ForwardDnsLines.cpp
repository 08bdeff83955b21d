/*
 * Turns text lines in several forms into sightings, one line per call. Read tries resolver logs
 * first, then blank lines and comments, then JSON objects, and last zone records, hosts file lines
 * and plain pairs. The last three forms and JSON all end in Observe, which checks the name and
 * address and appends to the caller's vector. The zone origin and the last owner carry over from
 * line to line, so one reader has to be given the lines of an input in their order.
 */
#include "ForwardDnsLines.h"

#include "AsciiText.h"
#include "HostName.h"
#include "IpAddress.h"
#include "JsonLine.h"
#include "ResolverLogLines.h"

#include <array>
#include <charconv>
#include <cstring>
#include <simdjson.h>

namespace pinpost::store {

struct ForwardDnsLineReader::Json : JsonLine {};

namespace {

constexpr std::size_t kMostTokens = 8;
// How far past the import a line's time may lie, for clocks that are a little off; a time
// further on would keep its name at the top of a listing for good.
constexpr UnixSeconds kLatestAfterImport = 24 * 60 * 60;

bool IsClass(std::string_view token) {
    return ascii::EqualsIgnoreCase(token, "IN") || ascii::EqualsIgnoreCase(token, "CH") ||
           ascii::EqualsIgnoreCase(token, "HS");
}

// Digits alone count: a TTL with a unit, such as "1h", is not recognised, and the line is then not
// taken as a zone record.
bool IsTtl(std::string_view token) {
    return !token.empty() &&
           std::all_of(
               token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The record types a zone line may carry besides A: a line naming one is a record, skipped.
bool IsRecordType(std::string_view token) {
    static constexpr std::array kTypes = {"AAAA",  "CAA",   "CNAME", "DNAME", "DNSKEY", "DS",
                                          "HINFO", "HTTPS", "LOC",   "MX",    "NAPTR",  "NS",
                                          "NSEC",  "NSEC3", "PTR",   "RP",    "RRSIG",  "SOA",
                                          "SPF",   "SRV",   "SSHFP", "SVCB",  "TLSA",   "TXT"};
    return std::any_of(kTypes.begin(), kTypes.end(),
                       [&](const char* type) { return ascii::EqualsIgnoreCase(token, type); });
}

// Splits on blanks, commas and tabs, dropping quotes around a field; at most kMostTokens + 1.
std::size_t Tokenize(std::string_view line, std::array<std::string_view, kMostTokens + 1>& out) {
    std::size_t count = 0;
    std::size_t i = 0;
    // The array has one slot more than a line may use, so a count of 9 tells the caller that there
    // were too many fields; whatever follows the ninth is left unread.
    while (i < line.size() && count < out.size()) {
        while (i < line.size() && (ascii::IsSpace(line[i]) || line[i] == ','))
            ++i;
        if (i == line.size())
            break;
        const std::size_t start = i;
        while (i < line.size() && !ascii::IsSpace(line[i]) && line[i] != ',')
            ++i;
        std::string_view token = line.substr(start, i - start);
        // Quotes go after the split, so a quoted field with a blank inside still becomes two
        // tokens. The size check keeps a lone quote from counting as both the opening and the
        // closing one.
        if (token.size() >= 2 && token.front() == '"' && token.back() == '"')
            token = token.substr(1, token.size() - 2);
        out[count++] = token;
    }
    return count;
}

// Cuts at the first mark even inside quotes. Text records may lose their tail this way, but their
// data is not used.
std::string_view StripComment(std::string_view line, char mark) {
    const std::size_t at = line.find(mark);
    return at == std::string_view::npos ? line : line.substr(0, at);
}

enum class Family { Any, V4, V6 };

bool IsOfFamily(std::string_view address, Family family) {
    const auto parsed = IpAddress::Parse(address);
    return parsed && (family == Family::Any || parsed->IsV4() == (family == Family::V4));
}

// Appends one sighting or nothing. The name is judged first, so when both parts are wrong `why`
// speaks of the name; a good name with "2001:db8::1" under Family::V4 gives "not an IPv4 address".
LineVerdict Observe(std::string_view name, std::string_view address, UnixSeconds at, bool undated,
                    std::vector<Sighting>& out, std::string& why, Family family = Family::Any) {
    const bool isName = FoldHostName(name) && EndsInAlphabeticLabel(name);
    auto seen =
        isName && IsOfFamily(address, family) ? MakeSighting(name, address, at) : std::nullopt;
    if (!seen) {
        why = !isName                ? "not a host name"
              : family == Family::V4 ? "not an IPv4 address"
              : family == Family::V6 ? "not an IPv6 address"
                                     : "not an IP address";
        return LineVerdict::Bad;
    }
    seen->undated = undated;
    out.push_back(std::move(*seen));
    return LineVerdict::Observed;
}

// The whole text has to be a number: "1700000000" passes, while an empty text, "17x" or a number
// too large for the type gives nullopt. The range is left to the caller.
std::optional<UnixSeconds> ParseSeconds(std::string_view text) {
    UnixSeconds seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return seconds;
}

} // namespace

ForwardDnsLineReader::ForwardDnsLineReader(UnixSeconds importedAt)
    : m_json(std::make_unique<Json>()),
      m_resolverLogs(std::make_unique<ResolverLogLines>(importedAt)), m_importedAt(importedAt) {}

// Defined here because the unique_ptr members need the complete type of what they delete.
ForwardDnsLineReader::~ForwardDnsLineReader() = default;

LineVerdict ForwardDnsLineReader::Read(std::string_view line, std::vector<Sighting>& out,
                                       std::string& why) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // An empty result means that the line is not a resolver log's, and the forms below get their
    // turn.
    if (const auto verdict = m_resolverLogs->Read(line, out, why))
        return *verdict;
    const std::string_view text = ascii::TrimSpace(line);
    if (text.empty() || text.front() == '#' || text.front() == ';')
        return LineVerdict::Blank;
    if (text.front() == '{')
        return ReadJson(text, out, why);
    // Passes the untrimmed line, because a leading blank there means that the owner is left out.
    // The line is known not to be empty, which ReadZoneOrPair relies on when it looks at the first
    // character.
    return ReadZoneOrPair(line, out, why);
}

LineVerdict ForwardDnsLineReader::ReadJson(std::string_view line, std::vector<Sighting>& out,
                                           std::string& why) {
    using namespace simdjson;
    const auto bad = [&why](std::string reason) {
        why = std::move(reason);
        return LineVerdict::Bad;
    };
    dom::object object;
    if (!m_json->ParseObject(line, object))
        return bad("not a JSON object");

    std::string_view name, type, value;
    UnixSeconds at = m_importedAt;
    bool undated = true;
    // Keys may come in any order, and the last of a repeated key wins. The timestamp is checked
    // before the type is looked at, so a wrong one makes even a record of another type Bad instead
    // of Skipped.
    for (const auto [key, fieldValue] : object) {
        std::string_view* text = key == "name"    ? &name
                                 : key == "type"  ? &type
                                 : key == "value" ? &value
                                                  : nullptr;
        if (text) {
            // simdjson's get returns an error code, so a true result is a failure.
            if (fieldValue.get_string().get(*text))
                return bad("\"" + std::string(key) + "\" is not a string");
        } else if (key == "timestamp") {
            std::string_view digits;
            std::int64_t number = 0;
            std::optional<UnixSeconds> seconds;
            // Takes the seconds as a string or as an integer; a fraction such as 1.5 fits neither
            // and is refused.
            if (!fieldValue.get_string().get(digits))
                seconds = ParseSeconds(digits);
            else if (!fieldValue.get_int64().get(number))
                seconds = number;
            if (!seconds)
                return bad("\"timestamp\" is not a number of seconds");
            // With an import at 1700000000, the latest time accepted is 1700086400.
            if (*seconds < 0 || *seconds > m_importedAt + kLatestAfterImport)
                return bad("\"timestamp\" is before 1970 or after the import");
            at = *seconds;
            undated = false;
        }
    }
    if (type.empty() || name.empty() || value.empty())
        return bad("\"name\", \"type\" or \"value\" is missing");
    if (ascii::EqualsIgnoreCase(type, "a"))
        return Observe(name, value, at, undated, out, why, Family::V4);
    if (ascii::EqualsIgnoreCase(type, "aaaa"))
        return Observe(name, value, at, undated, out, why, Family::V6);
    return LineVerdict::Skipped;
}

LineVerdict ForwardDnsLineReader::ReadZoneOrPair(std::string_view line, std::vector<Sighting>& out,
                                                 std::string& why) {
    const bool ownerOmitted = ascii::IsSpace(line.front());
    line = StripComment(StripComment(line, ';'), '#');
    std::array<std::string_view, kMostTokens + 1> tokens;
    const std::size_t count = Tokenize(line, tokens);
    if (count == 0)
        return LineVerdict::Blank;

    if (tokens[0].starts_with('$'))
        return ReadDirective(std::span(tokens.data(), count), why);

    // A zone record: [owner] [ttl] [class] type data, the ttl and class in either order. An
    // address is no owner: "192.0.2.53 mx" is a hosts file line.
    const bool addressFirst = !ownerOmitted && IpAddress::Parse(tokens[0]);
    std::size_t at = ownerOmitted ? 0 : 1;
    for (int i = 0; i < 2 && at < count && (IsTtl(tokens[at]) || IsClass(tokens[at])); ++i)
        ++at;
    const bool zoneA = at + 1 < count && ascii::EqualsIgnoreCase(tokens[at], "A");
    const bool zoneAaaa = at + 1 < count && ascii::EqualsIgnoreCase(tokens[at], "AAAA");
    if (!addressFirst && (zoneA || zoneAaaa || (at < count && IsRecordType(tokens[at])))) {
        std::string owner = ownerOmitted ? m_lastOwner : std::string(tokens[0]);
        if (owner == "@")
            owner = m_origin;
        else if (!ownerOmitted && !owner.ends_with('.') && !m_origin.empty())
            owner += "." + m_origin;
        // Stored before the type is checked, so that an owner named on an MX line still serves the
        // A lines below it that leave theirs out.
        if (!ownerOmitted)
            m_lastOwner = owner;
        if (!zoneA && !zoneAaaa)
            return LineVerdict::Skipped;
        if (at + 2 != count) {
            why = "an address record holds one address";
            return LineVerdict::Bad;
        }
        return Observe(owner, tokens[at + 1], m_importedAt, true, out, why,
                       zoneA ? Family::V4 : Family::V6);
    }

    // A pair either way round, or a hosts file line.
    if (count > kMostTokens) {
        // Zone records have returned by now, so a long TXT record is skipped above and does not
        // fail here.
        why = "too many fields";
        return LineVerdict::Bad;
    }
    if (IpAddress::Parse(tokens[0]) && count >= 2) {
        // A hosts line counts as a whole: if its third name is bad, the two sightings already
        // appended are taken off again, and those of earlier lines stay.
        const std::size_t before = out.size();
        for (std::size_t i = 1; i < count; ++i) {
            if (Observe(tokens[i], tokens[0], m_importedAt, true, out, why) == LineVerdict::Bad) {
                out.resize(before);
                return LineVerdict::Bad;
            }
        }
        return LineVerdict::Observed;
    }
    if (count == 2)
        return Observe(tokens[0], tokens[1], m_importedAt, true, out, why);
    why = "neither a record nor a name and an address";
    return LineVerdict::Bad;
}

// A directive that is accepted yields Blank, as it adds no sighting; $TTL changes nothing, since
// the reader keeps no TTLs.
LineVerdict ForwardDnsLineReader::ReadDirective(std::span<const std::string_view> tokens,
                                                std::string& why) {
    const std::string_view directive = tokens[0];
    if (ascii::EqualsIgnoreCase(directive, "$TTL"))
        return LineVerdict::Blank;
    if (ascii::EqualsIgnoreCase(directive, "$ORIGIN")) {
        // A bad origin keeps the one before, so that the lines after it are not taken as
        // names of some other zone.
        auto origin = tokens.size() == 2 ? FoldHostName(tokens[1]) : std::nullopt;
        if (!origin) {
            why = "$ORIGIN needs one domain name";
            return LineVerdict::Bad;
        }
        // Without a trailing dot the name is under the origin before it.
        if (!tokens[1].ends_with('.') && !m_origin.empty())
            *origin += "." + m_origin;
        // After "example.com", "$ORIGIN eu.lab" gives "eu.lab.example.com". m_lastOwner stays as
        // it is, since the origin of its own line is already part of it.
        m_origin = std::move(*origin);
        return LineVerdict::Blank;
    }
    if (ascii::EqualsIgnoreCase(directive, "$INCLUDE"))
        why = "$INCLUDE is not followed: import the included file by itself";
    else if (ascii::EqualsIgnoreCase(directive, "$GENERATE"))
        why = "$GENERATE is not expanded: expand it first (named-compilezone does)";
    else
        why = "not a zone file directive ($ORIGIN, $TTL)";
    return LineVerdict::Bad;
}

} // namespace pinpost::store
