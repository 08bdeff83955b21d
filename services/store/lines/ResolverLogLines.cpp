/*
 * Reads lines of Zeek's dns.log, as TSV or JSON, and of dnsmasq's query log, and appends a
 * sighting for each address answered, with a second one where a CNAME chain ties the address to
 * another name. Read chooses the format by the look of the line, and an empty result means that
 * the line is in none of them. Two things carry over between calls, the column positions from
 * Zeek's "#fields" header and the dnsmasq chain in progress, so lines must come in file order.
 */
#include "ResolverLogLines.h"

#include "AsciiText.h"
#include "IpAddress.h"
#include "JsonLine.h"

#include <array>
#include <charconv>
#include <cstring>
#include <ctime>
#include <simdjson.h>

namespace pinpost::store {

struct ResolverLogLines::Json : JsonLine {};

namespace {

// The largest size_t, which no index into the fields can reach.
constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);
constexpr std::size_t kMostZeekFields = 64;

// Empty fields are kept, so n tabs give n + 1 fields and positions match the header's. A line with
// too many fields gives one more than `out` holds, which no line that fits can give.
std::size_t SplitTabs(std::string_view line, std::array<std::string_view, kMostZeekFields>& out) {
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        if (count == out.size())
            return count + 1; // too many
        out[count++] = line.substr(start, tab == std::string_view::npos ? tab : tab - start);
        if (tab == std::string_view::npos)
            return count;
        start = tab + 1;
    }
}

// Zeek's "ts": seconds with a fraction.
std::optional<UnixSeconds> ParseZeekTime(std::string_view text) {
    // "1700000000.25" becomes "1700000000"; without a dot, find gives npos and the text stays
    // whole.
    text = text.substr(0, text.find('.'));
    UnixSeconds seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // from_chars stops at the first character that is no digit, so the test of `end` is what
    // refuses "17x".
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return seconds;
}

// The sightings of one query's answers: each address, for the name queried and for the last
// name before it (the end of a CNAME chain). Answers the store cannot keep are passed over.
template <typename Answers>
LineVerdict ObserveAnswers(std::string_view query, const Answers& answers, UnixSeconds at,
                           std::vector<Sighting>& out) {
    const auto asked = FoldHostName(query);
    if (!asked)
        return LineVerdict::Skipped;
    std::optional<std::string> canonical;
    const std::size_t before = out.size();
    for (std::string_view answer : answers) {
        if (const auto address = IpAddress::Parse(answer)) {
            out.push_back({address->ToString(), *asked, at});
            if (canonical && *canonical != *asked)
                out.push_back({address->ToString(), *canonical, at});
        } else {
            // A later name replaces the earlier one. A name that does not fold clears it, so
            // addresses after it count for the query alone.
            canonical = FoldHostName(answer);
        }
    }
    // `out` may hold sightings of earlier lines, so its growth is what counts, not whether it is
    // empty.
    return out.size() > before ? LineVerdict::Observed : LineVerdict::Skipped;
}

bool IsAddressQuery(std::string_view type) {
    return ascii::EqualsIgnoreCase(type, "A") || ascii::EqualsIgnoreCase(type, "AAAA");
}

// "Dec 16 13:00:01" at the start of a syslog line, in local time, in the year that puts it at or
// before `importedAt` (a day's grace for clocks apart).
std::optional<UnixSeconds> ParseSyslogTime(std::string_view line, UnixSeconds importedAt) {
    static constexpr std::array<std::string_view, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The columns are fixed: month at 0, day at 4, hour at 7, minute at 10, second at 13. Fifteen
    // characters therefore cover each index read below.
    if (line.size() < 15 || line[3] != ' ' || line[6] != ' ' || line[9] != ':' || line[12] != ':')
        return std::nullopt;
    int month = -1;
    for (std::size_t i = 0; i < kMonths.size(); ++i)
        if (line.substr(0, 3) == kMonths[i])
            month = static_cast<int>(i);
    const auto number = [&line](std::size_t at) -> int {
        // A blank stands for a leading zero, as syslog writes "Dec  6" for the sixth.
        const char tens = line[at] == ' ' ? '0' : line[at];
        const char ones = line[at + 1];
        // The -1 for anything but digits falls outside each of the ranges tested below.
        if (tens < '0' || tens > '9' || ones < '0' || ones > '9')
            return -1;
        return (tens - '0') * 10 + (ones - '0');
    };
    const int day = number(4), hour = number(7), minute = number(10), second = number(13);
    if (month < 0 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 60)
        return std::nullopt;
    const std::time_t imported = static_cast<std::time_t>(importedAt);
    std::tm now{};
    ::localtime_r(&imported, &now);
    // The stamp has no year, so the import's year is tried first, then the one before. For a line
    // of "Dec 31" imported on 2 January 2024, 2024 lies far beyond the day's grace, so 2023 is
    // taken.
    for (int yearsBack = 0; yearsBack < 2; ++yearsBack) {
        std::tm when{};
        when.tm_year = now.tm_year - yearsBack;
        when.tm_mon = month;
        when.tm_mday = day;
        when.tm_hour = hour;
        when.tm_min = minute;
        when.tm_sec = second;
        // Negative makes mktime work out for itself whether summer time was in force.
        when.tm_isdst = -1;
        const std::time_t seconds = std::mktime(&when);
        if (seconds != -1 && seconds <= imported + 86400)
            return static_cast<UnixSeconds>(seconds);
    }
    return std::nullopt;
}

} // namespace

ResolverLogLines::ResolverLogLines(UnixSeconds importedAt)
    : m_json(std::make_unique<Json>()), m_importedAt(importedAt) {}

// Stands here because Json is defined in this file, and unique_ptr needs the complete type to
// delete it.
ResolverLogLines::~ResolverLogLines() = default;

std::optional<LineVerdict> ResolverLogLines::Read(std::string_view line, std::vector<Sighting>& out,
                                                  std::string& why) {
    // Tabs mean Zeek only once a usable "#fields" header has set m_fieldCount. Until then a line
    // with tabs goes on to the tests below.
    if (line.starts_with('#') || (m_fieldCount != 0 && line.find('\t') != std::string_view::npos))
        return ReadZeekTsv(line, out, why);
    const std::string_view text = ascii::TrimSpace(line);
    // A plain text search before any parsing. JSON without both keys goes on to ReadDnsmasq, which
    // gives nothing for a line that lacks its "]: ".
    if (text.starts_with('{') && text.find("\"query\"") != std::string_view::npos &&
        text.find("\"answers\"") != std::string_view::npos)
        return ReadZeekJson(text, out, why);
    return ReadDnsmasq(text, out);
}

std::optional<LineVerdict>
ResolverLogLines::ReadZeekTsv(std::string_view line, std::vector<Sighting>& out, std::string& why) {
    std::array<std::string_view, kMostZeekFields> fields;
    if (line.starts_with("#fields\t")) {
        // Skips the eight characters of "#fields" and its tab, so that the first column name gets
        // index 0, like the first value of a data line.
        const std::size_t count = SplitTabs(line.substr(8), fields);
        // The former layout ends with any new header. If this one has too many fields or lacks a
        // needed column, the count stays 0 and lines with tabs are no longer taken for Zeek's.
        m_fieldCount = 0;
        if (count > fields.size())
            return LineVerdict::Blank;
        std::size_t* const columns[] = {&m_ts, &m_query, &m_qtype, &m_rcode, &m_answers};
        const std::string_view names[] = {"ts", "query", "qtype_name", "rcode_name", "answers"};
        for (std::size_t c = 0; c < std::size(columns); ++c) {
            *columns[c] = kNoColumn;
            for (std::size_t i = 0; i < count; ++i)
                if (fields[i] == names[c])
                    *columns[c] = i;
        }
        // A header without the query or its answers is no dns.log.
        if (m_query != kNoColumn && m_answers != kNoColumn)
            m_fieldCount = count;
        return LineVerdict::Blank;
    }
    if (line.starts_with('#'))
        return std::nullopt; // a comment, or another header: the other readers know it
    if (SplitTabs(line, fields) != m_fieldCount)
        return std::nullopt; // some other TSV in the same file
    // The stored positions were found within m_fieldCount fields, and this line has just as many,
    // so the index stays in range. A column the header lacks reads as empty.
    const auto column = [&fields](std::size_t at) {
        return at == kNoColumn ? std::string_view() : fields[at];
    };
    // The response code and the query type are optional columns, tested only if the header named
    // them.
    if (m_rcode != kNoColumn && column(m_rcode) != "NOERROR")
        return LineVerdict::Skipped;
    if (m_qtype != kNoColumn && !IsAddressQuery(column(m_qtype)))
        return LineVerdict::Skipped;
    UnixSeconds at = m_importedAt;
    if (m_ts != kNoColumn) {
        const auto seconds = ParseZeekTime(column(m_ts));
        if (!seconds) {
            why = "Zeek's ts is not a time";
            return LineVerdict::Bad;
        }
        at = *seconds;
    }
    std::vector<std::string_view> answers;
    const std::string_view list = column(m_answers);
    // Zeek's marks for an unset field and for an empty list.
    if (list == "-" || list == "(empty)")
        return LineVerdict::Skipped;
    for (std::size_t start = 0;;) {
        const std::size_t comma = list.find(',', start);
        answers.push_back(
            list.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return ObserveAnswers(column(m_query), answers, at, out);
}

LineVerdict ResolverLogLines::ReadZeekJson(std::string_view line, std::vector<Sighting>& out,
                                           std::string& why) {
    using namespace simdjson;
    // Sets `why` and gives the verdict in one expression, so that each check below can return at
    // once.
    const auto bad = [&why](std::string reason) {
        why = std::move(reason);
        return LineVerdict::Bad;
    };
    dom::object object;
    if (!m_json->ParseObject(line, object))
        return bad("not a JSON object");
    std::string_view query, type, rcode;
    UnixSeconds at = m_importedAt;
    dom::array answersArray;
    bool haveAnswers = false;
    // The keys may come in any order, so the loop only collects and checks types; what depends on
    // several keys waits until after it.
    for (const auto [key, value] : object) {
        // get returns a nonzero error code on failure, so a true condition here means the wrong
        // type.
        if (key == "query" && value.get_string().get(query))
            return bad("Zeek's \"query\" is not a string");
        if (key == "qtype_name" && value.get_string().get(type))
            return bad("Zeek's \"qtype_name\" is not a string");
        if (key == "rcode_name" && value.get_string().get(rcode))
            return bad("Zeek's \"rcode_name\" is not a string");
        if (key == "answers") {
            if (value.get_array().get(answersArray))
                return bad("Zeek's \"answers\" is not a list");
            haveAnswers = true;
        }
        if (key == "ts") {
            double seconds = 0;
            // The range is tested before the cast, which drops the fraction: 1700000000.9 gives
            // 1700000000.
            if (value.get_double().get(seconds) || !(seconds >= 0 && seconds < 1e11))
                return bad("Zeek's \"ts\" is not a time");
            at = static_cast<UnixSeconds>(seconds);
        }
    }
    if (query.empty() || !haveAnswers)
        return bad("Zeek's \"query\" or \"answers\" is missing");
    // A missing code or type does not exclude the line; only a value that is there and does not
    // fit does.
    if ((!rcode.empty() && rcode != "NOERROR") || (!type.empty() && !IsAddressQuery(type)))
        return LineVerdict::Skipped;
    std::vector<std::string_view> answers;
    for (const dom::element answer : answersArray) {
        std::string_view text;
        // Entries that are not strings are passed over. The views point into the parsed document,
        // which lasts until the next ParseObject; ObserveAnswers makes its own strings from them
        // before that.
        if (!answer.get_string().get(text))
            answers.push_back(text);
    }
    return ObserveAnswers(query, answers, at, out);
}

std::optional<LineVerdict> ResolverLogLines::ReadDnsmasq(std::string_view line,
                                                         std::vector<Sighting>& out) {
    // "... dnsmasq[812]: [serial client/port ]reply NAME is VALUE"
    const std::size_t tag = line.find("]: ");
    if (tag == std::string_view::npos)
        return std::nullopt;
    std::array<std::string_view, 8> tokens;
    std::size_t count = 0;
    // Splits the text after the tag at spaces, a run of them giving no empty token, and stops
    // after eight tokens.
    for (std::size_t start = tag + 3; start < line.size() && count < tokens.size();) {
        const std::size_t space = line.find(' ', start);
        const std::size_t end = space == std::string_view::npos ? line.size() : space;
        if (end > start)
            tokens[count++] = line.substr(start, end - start);
        start = end + 1;
    }
    if (count < 4 || tokens[count - 2] != "is" ||
        (tokens[count - 4] != "reply" && tokens[count - 4] != "cached")) {
        // dnsmasq's other lines (query, forwarded, config ...) tell no answer, and end a chain.
        if (line.substr(0, tag).find("dnsmasq[") != std::string_view::npos) {
            m_chain = {};
            return LineVerdict::Skipped;
        }
        // Some other program's line, which leaves the chain as it was.
        return std::nullopt;
    }
    // With log-queries=extra, the serial and the client before "reply" tell one query's lines.
    const std::string_view query = line.substr(
        tag + 3, static_cast<std::size_t>(tokens[count - 4].data() - line.data()) - (tag + 3));
    const std::string_view owner = tokens[count - 3];
    const std::string_view value = tokens[count - 1];
    // A CNAME answer: "reply NAME is <CNAME>", then its target's lines, which name the target.
    if (value == "<CNAME>") {
        // The next link of the chain in progress, or the first of a new one.
        const bool nextLink =
            !m_chain.asked.empty() && m_chain.canonical.empty() && m_chain.query == query;
        // A next link changes nothing, so `asked` stays the first name of the chain however many
        // CNAME lines follow one another.
        if (!nextLink) {
            m_chain = {};
            if (auto asked = FoldHostName(owner)) {
                m_chain.asked = std::move(*asked);
                m_chain.query = query;
            }
        }
        return LineVerdict::Skipped;
    }
    // Folded before the chain is looked at, since `canonical` holds a folded name and is compared
    // with this one.
    const auto name = FoldHostName(owner);
    if (!m_chain.asked.empty()) {
        // The first line after the CNAME names the canonical name; the addresses that follow
        // for it belong to the chain. Any other name starts another answer.
        if (m_chain.query != query || !name ||
            (!m_chain.canonical.empty() && m_chain.canonical != *name))
            m_chain = {};
        else if (m_chain.canonical.empty())
            m_chain.canonical = *name;
    }
    // Comes after the chain's update, so a line whose value is no address can still end the chain
    // or set its canonical name.
    const auto address = IpAddress::Parse(value);
    if (!address || !name)
        return LineVerdict::Skipped; // NXDOMAIN, NODATA ...
    // A line without a readable stamp at its start gets the import time.
    const UnixSeconds at = ParseSyslogTime(line, m_importedAt).value_or(m_importedAt);
    out.push_back({address->ToString(), *name, at});
    if (!m_chain.asked.empty() && m_chain.asked != *name)
        out.push_back({address->ToString(), m_chain.asked, at});
    return LineVerdict::Observed;
}

} // namespace pinpost::store
