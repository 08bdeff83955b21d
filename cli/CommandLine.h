#pragma once

#include "ServiceUrls.h"

#include <optional>
#include <string>
#include <vector>

namespace pinpost::cli {

enum class OutputFormat { Text, Json, Csv };

// What the user asked for on the command line.
struct CommandLine {
    lookup::ServiceUrls services;     // the built-in bases unless an option names others
    std::vector<std::string> targets; // "-" stands for standard input's lines; none: all of them
    OutputFormat format = OutputFormat::Text;
    int jobs = 1;
};

// The outcome of parsing: the command line, or the exit status to leave with at once (0 after
// --help or --version, 2 after a usage error, its message already written to standard error).
struct ParsedCommandLine {
    std::optional<CommandLine> commandLine;
    int exitStatus = 0;
};

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv);

} // namespace pinpost::cli
