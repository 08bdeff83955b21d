#include "RecordFormat.h"

#include <nlohmann/json.hpp>
#include <string_view>

namespace pinpost::cli {

namespace {

constexpr std::size_t kNameWidth = 9; // "address: "

// A line without a name continues the one above it.
void AppendLine(std::string& out, std::string_view name, std::string_view value) {
    out += name;
    out += name.empty() ? ' ' : ':';
    out.append(kNameWidth - name.size() - 1, ' ');
    out += value;
    out += '\n';
}

// A failure message may span lines (a socket error and its text, CR LF between them): each
// further line is indented under the first.
void AppendError(std::string& out, std::string_view error) {
    std::string indented;
    for (const char c : error) {
        if (c == '\r')
            continue;
        indented += c;
        if (c == '\n')
            indented.append(kNameWidth, ' ');
    }
    AppendLine(out, "error", indented);
}

nlohmann::ordered_json Nullable(const std::optional<std::string>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

std::string CsvField(std::string_view value) {
    if (value.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(value);
    std::string quoted = "\"";
    for (const char c : value) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

} // namespace

std::string TextBlock(const LookupRecord& record) {
    std::string out;
    AppendLine(out, "target", record.target);
    for (const auto& [name, value] :
         {std::pair{"address", &record.address}, std::pair{"city", &record.city},
          std::pair{"country", &record.country}, std::pair{"state", &record.state}})
        if (*value)
            AppendLine(out, name, **value);
    for (std::size_t i = 0; i < record.hosts.size(); ++i)
        AppendLine(out, i == 0 ? "hosts" : "", record.hosts[i]);
    if (record.error)
        AppendError(out, *record.error);
    out += '\n';
    return out;
}

std::string JsonLine(const LookupRecord& record) {
    nlohmann::ordered_json line;
    line["target"] = record.target;
    line["address"] = Nullable(record.address);
    line["city"] = Nullable(record.city);
    line["country"] = Nullable(record.country);
    line["state"] = Nullable(record.state);
    line["hosts"] = record.hosts;
    if (record.error)
        line["error"] = *record.error;
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
}

std::string CsvHeader() {
    return "target,address,city,country,state,hosts,error\r\n";
}

std::string CsvRow(const LookupRecord& record) {
    std::string hosts;
    for (const std::string& host : record.hosts)
        hosts += (hosts.empty() ? "" : " ") + host;
    std::string row = CsvField(record.target);
    for (const auto* value : {&record.address, &record.city, &record.country, &record.state})
        row += ',' + CsvField(value->value_or(""));
    row += ',' + CsvField(hosts);
    row += ',' + CsvField(record.error.value_or(""));
    return row + "\r\n";
}

} // namespace pinpost::cli
