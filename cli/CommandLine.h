#pragma once

#include "ServiceUrls.h"
#include "WebClient.h"

#include <optional>
#include <string>
#include <vector>

namespace pinpost::cli {

enum class OutputFormat { Text, Json, Csv, Fields };

// What the user asked for on the command line.
struct CommandLine {
    // The built-in bases, unless PINPOST_NAME_SERVICE, PINPOST_LOCATION_SERVICE or
    // PINPOST_REVERSE_SERVICE name others, unless an option does.
    lookup::ServiceUrls services;
    std::vector<std::string> targets; // "-" stands for standard input's lines; none: all of them
    OutputFormat format = OutputFormat::Text;
    std::vector<std::string> fields; // for OutputFormat::Fields, names of RecordFieldNames()
    bool extract = false;            // targets are the addresses found in the text
    int jobs = 1;
    lookup::WebTimeouts timeouts; // all of them set by --timeout
    std::string usage;            // the help text, for a bare "pinpost" on a terminal
};

// The outcome of parsing: the command line, or the exit status to leave with at once (0 after
// --help or --version, 2 after a usage error, its message already written to standard error).
struct ParsedCommandLine {
    std::optional<CommandLine> commandLine;
    int exitStatus = 0;
};

// `environment` gives a variable's value, or nothing when it is not set.
ParsedCommandLine
ParseCommandLine(int argc, const char* const* argv,
                 const std::function<std::optional<std::string>(const char*)>& environment);

} // namespace pinpost::cli
