/*
 * Turns the program's arguments into a CommandLine, or into an exit status when the run should end
 * at once. ParseCommandLine fills in the built-in service bases, binds each option to a field or a
 * local flag, and lets CLI11 parse into them. Service URLs given by the user pass through
 * CheckServiceBase, and the output format is settled only after a successful parse.
 */
#include "CommandLine.h"

#include "AsciiText.h"

#include <CLI/CLI.hpp>

namespace pinpost::cli {

namespace {

constexpr const char* kDescription =
    "Looks up each target (a host name or an IPv4 address) as the Pinpost window does: its\n"
    "address from the name-to-address service, its city, country and state from the location\n"
    "service and the host names at that address from the reverse-IP service. Targets are the\n"
    "arguments, or standard input's lines when there are none or where one is \"-\".\n"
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
    // CLI11 takes an empty string from a validator as acceptance and any other text as the error
    // message.
    return {};
}

// The option keeps a reference to `base`, which must therefore outlive the parse and already hold
// its default, since capture_default_str reads it here for the help text.
void AddServiceOption(CLI::App& app, const char* name, std::string& base, const char* what) {
    app.add_option(name, base, std::string("Base URL of the ") + what)
        ->type_name("URL")
        ->check(CLI::Validator(CheckServiceBase, ""))
        ->capture_default_str();
}

} // namespace

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine commandLine;
    commandLine.services = lookup::BuiltInServiceUrls();

    CLI::App app(kDescription, "pinpost");
    app.set_version_flag("--version", "pinpost " PINPOST_VERSION);
    AddServiceOption(app, "--name-service", commandLine.services.nameToAddress,
                     "name-to-address service");
    AddServiceOption(app, "--location-service", commandLine.services.location, "location service");
    AddServiceOption(app, "--reverse-service", commandLine.services.reverseIp,
                     "reverse-IP service");
    app.add_option("-j,--jobs", commandLine.jobs,
                   "Lookups run at once, each with its own connection; the output keeps the "
                   "targets' order")
        ->check(CLI::Range(1, 256))
        ->capture_default_str();
    bool json = false;
    bool csv = false;
    // With excludes, giving both flags is a usage error, so json and csv are not both true after a
    // successful parse.
    app.add_flag("--json", json, "One JSON object a line for each target")
        ->excludes(app.add_flag("--csv", csv, "CSV with a header line"));
    app.add_option("targets", commandLine.targets,
                   "Host names or IPv4 addresses; - for standard input")
        ->type_name("TARGET");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& failure) {
        // Help and the version go to standard output with status 0; anything else is a usage
        // error, reported by the parser on standard error.
        const int status = app.exit(failure);
        // CLI11's various nonzero error codes all become 2.
        return {std::nullopt, status == 0 ? 0 : 2};
    }
    // With neither flag given, the format keeps its initial value, Text.
    if (json)
        commandLine.format = OutputFormat::Json;
    else if (csv)
        commandLine.format = OutputFormat::Csv;
    return {std::move(commandLine), 0};
}

} // namespace pinpost::cli
