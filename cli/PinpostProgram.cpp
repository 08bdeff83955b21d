#include "PinpostProgram.h"

#include "BatchLookup.h"
#include "CommandLine.h"
#include "Progress.h"
#include "RecordFormat.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace pinpost::cli {

namespace {

// From this many targets on, a terminal on standard error shows how far the run is.
constexpr std::size_t kProgressFrom = 20;

// Standard input's lines, one target each; a CR before the LF and empty lines are dropped.
void ReadTargets(std::istream& in, std::vector<std::string>& targets) {
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            targets.push_back(line);
    }
}

std::vector<std::string> Targets(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        std::vector<std::string> targets;
        ReadTargets(std::cin, targets);
        return targets;
    }
    std::vector<std::string> targets;
    bool inputRead = false;
    for (const std::string& argument : arguments) {
        if (argument != "-") {
            targets.push_back(argument);
        } else if (!inputRead) {
            ReadTargets(std::cin, targets);
            inputRead = true;
        }
    }
    return targets;
}

// The failure on one line of standard error: a message's line breaks become spaces.
std::string OneLine(const std::string& text) {
    std::string line;
    for (const char c : text) {
        if (c == '\r')
            continue;
        line += c == '\n' ? ' ' : c;
    }
    return line;
}

std::string Formatted(OutputFormat format, const LookupRecord& record) {
    switch (format) {
    case OutputFormat::Json:
        return JsonLine(record);
    case OutputFormat::Csv:
        return CsvRow(record);
    case OutputFormat::Text:
        break;
    }
    return TextBlock(record);
}

} // namespace

int RunPinpost(int argc, const char* const* argv) {
    const ParsedCommandLine parsed = ParseCommandLine(argc, argv);
    if (!parsed.commandLine)
        return parsed.exitStatus;
    const CommandLine& commandLine = *parsed.commandLine;

    const std::vector<std::string> targets = Targets(commandLine.targets);
    Progress progress(stderr, targets.size(),
                      targets.size() >= kProgressFrom && ::isatty(STDERR_FILENO) == 1);
    if (commandLine.format == OutputFormat::Csv)
        std::fputs(CsvHeader().c_str(), stdout);

    bool anyFailed = false;
    LookUpAll(targets, commandLine.services, commandLine.jobs,
              [&](std::size_t, const LookupRecord& record) {
                  const std::string text = Formatted(commandLine.format, record);
                  std::fwrite(text.data(), 1, text.size(), stdout);
                  std::fflush(stdout);
                  if (record.error) {
                      anyFailed = true;
                      progress.Clear();
                      std::fprintf(stderr, "pinpost: %s: %s\n", record.target.c_str(),
                                   OneLine(*record.error).c_str());
                      progress.Redraw();
                  }
                  progress.Done(record.error.has_value());
              });
    progress.Clear();
    std::fflush(stderr);
    return anyFailed ? 1 : 0;
}

} // namespace pinpost::cli
