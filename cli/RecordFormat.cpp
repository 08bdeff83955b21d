/*
 * Writes a LookupRecord as a text block, a JSON line, a CSV row or a tab-separated line. CSV and
 * field lines take their values by name from FieldText, and JSON does so for its plain strings.
 * RecordFieldNames fixes the order for both JSON and CSV. TextBlock reads the record directly,
 * because it must tell a field that was not found from one that was never reached.
 */
#include "RecordFormat.h"

#include "OutputText.h"
#include "Search.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace pinpost::cli {

namespace {

// The column where values start, counting the name, its colon and the padding.
constexpr std::size_t kNameWidth = 9; // "address: "

// A line without a name continues the one above it.
void AppendLine(std::string& out, std::string_view name, std::string_view value) {
    out += name;
    out += name.empty() ? ' ' : ':';
    // "target" takes 6 characters and a colon, so 2 spaces follow. A name may have at most 8
    // characters: with a longer one the unsigned subtraction would wrap around.
    out.append(kNameWidth - name.size() - 1, ' ');
    out += WithoutControls(value);
    out += '\n';
}

std::string Joined(const std::vector<std::string>& values, std::string_view separator) {
    std::string joined;
    for (const std::string& value : values) {
        if (!joined.empty())
            joined += separator;
        joined += value;
    }
    return joined;
}

// The shortest text that reads back as the same number.
std::optional<std::string> NumberText(std::optional<double> value) {
    if (!value)
        return std::nullopt;
    // Enough room for any double: the longest shortest form, such as -1.7976931348623157e+308, has
    // 24 characters.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, *value);
    return std::string(text, result.ptr);
}

// A field's value as text, nothing for null; host names joined by `separator`.
std::optional<std::string> FieldText(const LookupRecord& record, std::string_view name,
                                     std::string_view separator) {
    const LookupFailure* failure = record.failure ? &*record.failure : nullptr;
    if (name == "target")
        return record.target;
    if (name == "address")
        return record.address;
    if (name == "city")
        return record.city;
    if (name == "country")
        return record.country;
    if (name == "state")
        return record.state;
    if (name == "hosts")
        return Joined(record.hosts, separator);
    // An unknown count gives empty text, while a known count of none gives "0".
    if (name == "hosts_more")
        return record.hostsMore ? std::to_string(*record.hostsMore) : std::string();
    if (name == "country_code")
        return record.countryCode;
    if (name == "latitude")
        return NumberText(record.latitude);
    if (name == "longitude")
        return NumberText(record.longitude);
    if (name == "asn")
        return record.asn ? std::optional(std::to_string(*record.asn)) : std::nullopt;
    if (name == "as_org")
        return record.asOrg;
    // The names below describe a failure, so a lookup that succeeded has nothing for them. Fields
    // that exist without a failure must be tested above this line.
    if (failure == nullptr)
        return std::nullopt;
    if (name == "error")
        return failure->message;
    if (name == "error_kind")
        return failure->kind;
    if (name == "error_stage")
        return failure->stage;
    if (name == "window_error")
        return failure->windowText;
    return std::nullopt;
}

nlohmann::ordered_json Nullable(const std::optional<std::string>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// The order matters: controls are replaced first, so no line break survives and only commas and
// quotes call for quoting. The formula guard comes before the quoting, so the apostrophe lands
// inside the quotes. The value =a,"b" ends up as "'=a,""b""".
std::string CsvField(std::string_view value) {
    std::string cell = WithoutControls(value);
    if (!cell.empty() && std::string_view("=+-@").find(cell.front()) != std::string_view::npos)
        cell.insert(0, 1, '\'');
    if (cell.find_first_of(",\"") == std::string::npos)
        return cell;
    std::string quoted = "\"";
    for (const char c : cell) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

} // namespace

// CsvHeader and CsvRow both walk this list, which keeps columns under their headings. A name added
// here also needs a branch in FieldText, or its value stays null.
const std::vector<std::string_view>& RecordFieldNames() {
    static const std::vector<std::string_view> names = {
        "target",     "address",   "city",       "country",     "state",        "hosts",
        "hosts_more", "error",     "error_kind", "error_stage", "window_error", "country_code",
        "latitude",   "longitude", "asn",        "as_org"};
    return names;
}

std::string TextBlock(const LookupRecord& record) {
    std::string out;
    AppendLine(out, "target", record.target);
    if (record.address)
        AppendLine(out, "address", *record.address);
    for (const auto& [name, value] :
         {std::pair{"city", &record.city}, std::pair{"country", &record.country},
          std::pair{"state", &record.state}}) {
        // Without a value, the field is left out if the location page was never read and shown as
        // not found if it was.
        if (!*value && !record.located)
            continue;
        std::string shown = *value ? **value : std::string(lookup::kNotFound);
        // The code is added only to a real country name, as in "France (FR)", never to the
        // not-found text.
        if (std::string_view(name) == "country" && *value && record.countryCode)
            shown += " (" + *record.countryCode + ")";
        AppendLine(out, name, shown);
    }
    if (record.latitude && record.longitude)
        AppendLine(out, "lat/lon",
                   *NumberText(record.latitude) + " " + *NumberText(record.longitude));
    if (record.asn)
        AppendLine(out, "as",
                   "AS" + std::to_string(*record.asn) +
                       (record.asOrg ? " " + *record.asOrg : std::string()));
    for (std::size_t i = 0; i < record.hosts.size(); ++i)
        AppendLine(out, i == 0 ? "hosts" : "", record.hosts[i]);
    // Three cases: 0 writes nothing, 5 writes "(and 5 more not listed)", and an unknown count
    // writes "(and more not listed)". The label is left blank when a host line above already
    // carries it.
    if (record.hostsMore != std::optional<std::uint64_t>(0))
        AppendLine(out, record.hosts.empty() ? "hosts" : "",
                   "(and " +
                       (record.hostsMore ? std::to_string(*record.hostsMore) + " more" : "more") +
                       " not listed)");
    if (record.failure)
        AppendLine(out, "error", record.failure->message);
    out += '\n';
    return out;
}

std::string JsonLine(const LookupRecord& record) {
    // The ordered variant keeps keys in insertion order; the plain json type would sort them.
    nlohmann::ordered_json line;
    for (const std::string_view name : RecordFieldNames()) {
        const std::string key(name);
        // Hosts, counts, coordinates and the AS number bypass FieldText, so that they come out as
        // an array or as numbers instead of strings.
        if (name == "hosts")
            line[key] = record.hosts;
        else if (name == "hosts_more")
            line[key] = record.hostsMore ? nlohmann::ordered_json(*record.hostsMore)
                                         : nlohmann::ordered_json(nullptr);
        else if (name == "latitude" || name == "longitude") {
            const auto& value = name == "latitude" ? record.latitude : record.longitude;
            line[key] = value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
        } else if (name == "asn")
            line[key] =
                record.asn ? nlohmann::ordered_json(*record.asn) : nlohmann::ordered_json(nullptr);
        else
            line[key] = Nullable(FieldText(record, name, ""));
    }
    // An indent of -1 keeps the object on one line. The replace handler matters because the
    // default one throws on bytes that are not UTF-8.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
}

std::string CsvHeader() {
    std::string header;
    for (const std::string_view name : RecordFieldNames())
        (header += header.empty() ? "" : ",") += name;
    return header + "\r\n";
}

std::string CsvRow(const LookupRecord& record) {
    std::string row;
    // A flag and not a test for an empty row: if the first cell is empty, the row is still empty
    // at the second, and its comma would be lost.
    bool first = true;
    for (const std::string_view name : RecordFieldNames()) {
        if (!first)
            row += ',';
        first = false;
        row += CsvField(FieldText(record, name, " ").value_or(""));
    }
    return row + "\r\n";
}

std::string FieldLine(const LookupRecord& record, const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += '\t';
        // Tabs inside a value become "?", so the tabs in the line are exactly the separators and
        // the column count holds.
        line += WithoutControls(FieldText(record, fields[i], ",").value_or(""));
    }
    return line + '\n';
}

} // namespace pinpost::cli
