#include "CommandLine.h"

#include "AsciiText.h"
#include "RecordFormat.h"

#include <CLI/CLI.hpp>
#include <cmath>

namespace pinpost::cli {

namespace {

constexpr const char* kDescription =
    "Looks up each target (a host name, an IPv4 address or an IPv6 address) as the Pinpost\n"
    "window does: its address from the name-to-address service, its city, country and state\n"
    "from the location service and the host names at that address from the reverse-IP\n"
    "service. Targets are the arguments, or standard input's lines when there are none or\n"
    "where one is \"-\" (blank lines and lines starting with # are skipped); each is looked\n"
    "up as soon as its line arrives.\n"
    "The service URLs can also come from PINPOST_NAME_SERVICE, PINPOST_LOCATION_SERVICE and\n"
    "PINPOST_REVERSE_SERVICE; the options win.\n"
    "Exit status: 0 when every lookup succeeded, 1 when any failed, 2 for bad usage.";

// A service base as the program's build settings spell it: "http://", a host and an optional
// port, and no path (the program adds the service's own).
std::string CheckServiceBase(const std::string& url) {
    constexpr std::string_view scheme = "http://";
    if (url.size() <= scheme.size() ||
        !ascii::EqualsIgnoreCase(url.substr(0, scheme.size()), scheme))
        return "must start with http:// and name a host";
    const std::string_view rest = std::string_view(url).substr(scheme.size());
    if (rest.find_first_of("/?# ") != std::string_view::npos)
        return "must be http://host or http://host:port, without a path";
    return {};
}

std::string CheckFields(const std::string& list) {
    const auto& names = RecordFieldNames();
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string name = list.substr(start, comma - start);
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            std::string known;
            for (const std::string_view n : names)
                (known += known.empty() ? "" : ", ") += n;
            return "unknown field \"" + name + "\"; the fields are " + known;
        }
        start = comma + 1;
    }
    return {};
}

std::vector<std::string> SplitFields(const std::string& list) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        fields.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return fields;
}

void AddServiceOption(CLI::App& app, const char* name, const char* variable, std::string& base,
                      const char* what) {
    app.add_option(name, base, std::string("Base URL of the ") + what + " (also " + variable + ")")
        ->type_name("URL")
        ->check(CLI::Validator(CheckServiceBase, ""))
        ->capture_default_str();
}

} // namespace

ParsedCommandLine
ParseCommandLine(int argc, const char* const* argv,
                 const std::function<std::optional<std::string>(const char*)>& environment) {
    CommandLine commandLine;
    commandLine.services = lookup::BuiltInServiceUrls();
    // The environment's services, checked as the options are; the options come after and win.
    const std::pair<const char*, std::string*> variables[] = {
        {"PINPOST_NAME_SERVICE", &commandLine.services.nameToAddress},
        {"PINPOST_LOCATION_SERVICE", &commandLine.services.location},
        {"PINPOST_REVERSE_SERVICE", &commandLine.services.reverseIp},
    };
    for (const auto& [variable, base] : variables) {
        if (std::optional<std::string> value = environment(variable)) {
            if (const std::string problem = CheckServiceBase(*value); !problem.empty()) {
                std::fprintf(stderr, "pinpost: %s=%s: %s\n", variable, value->c_str(),
                             problem.c_str());
                return {std::nullopt, 2};
            }
            *base = *value;
        }
    }

    CLI::App app(kDescription, "pinpost");
    app.set_version_flag("--version", "pinpost " PINPOST_VERSION);
    AddServiceOption(app, "--name-service", "PINPOST_NAME_SERVICE",
                     commandLine.services.nameToAddress, "name-to-address service");
    AddServiceOption(app, "--location-service", "PINPOST_LOCATION_SERVICE",
                     commandLine.services.location, "location service");
    AddServiceOption(app, "--reverse-service", "PINPOST_REVERSE_SERVICE",
                     commandLine.services.reverseIp, "reverse-IP service");
    app.add_option("-j,--jobs", commandLine.jobs,
                   "Lookups run at once, each with its own connections; the output keeps the "
                   "targets' order")
        ->check(CLI::Range(1, 256))
        ->capture_default_str();
    double timeout = 0;
    app.add_option("--timeout", timeout,
                   "Seconds each exchange may take, from looking up the service's host to the "
                   "last byte (default: 10 to connect, 15 of silence, 60 in all)")
        ->type_name("SECONDS")
        ->check(CLI::Range(0.1, 3600.0));
    bool json = false;
    bool csv = false;
    std::string fields;
    auto* jsonFlag = app.add_flag("--json", json, "One JSON object a line for each target");
    auto* csvFlag = app.add_flag("--csv", csv, "CSV with a header line");
    auto* fieldOption =
        app.add_option(
               "-f,--field", fields,
               "Print just these fields (comma-separated), tab-separated, one line a "
               "target: target, address, city, country, state, hosts, hosts_more, "
               "error, error_kind, error_stage, window_error, country_code, latitude, longitude, "
               "asn, as_org")
            ->type_name("LIST")
            ->check(CLI::Validator(CheckFields, ""));
    jsonFlag->excludes(csvFlag)->excludes(fieldOption);
    csvFlag->excludes(fieldOption);
    app.add_flag("--extract", commandLine.extract,
                 "Read the arguments and standard input as text (logs, mail headers) and look "
                 "up every IPv4 and IPv6 address in it, each once");
    app.add_option("targets", commandLine.targets,
                   "Host names, IPv4 or IPv6 addresses; - for standard input")
        ->type_name("TARGET");
    commandLine.usage = app.help();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& failure) {
        // Help and the version go to standard output with status 0; anything else is a usage
        // error, reported by the parser on standard error.
        const int status = app.exit(failure);
        return {std::nullopt, status == 0 ? 0 : 2};
    }
    if (json)
        commandLine.format = OutputFormat::Json;
    else if (csv)
        commandLine.format = OutputFormat::Csv;
    else if (!fields.empty())
        commandLine.format = OutputFormat::Fields;
    commandLine.fields = SplitFields(fields);
    if (timeout > 0) {
        const std::chrono::milliseconds bound{std::llround(timeout * 1000)};
        commandLine.timeouts.resolve = bound;
        commandLine.timeouts.connect = bound;
        commandLine.timeouts.idleRead = bound;
        commandLine.timeouts.exchange = bound;
    }
    return {std::move(commandLine), 0};
}

} // namespace pinpost::cli
