/*
 * Ties the program together: the parsed command line sets up the target source, the progress line
 * and the output format, then LookUpAll pulls targets through one callback and delivers records
 * through another. The second callback writes each record to standard output and its failure to
 * standard error. Failures on a service already known to be down are only counted there and summed
 * up after the last record.
 */
#include "PinpostProgram.h"

#include "BatchLookup.h"
#include "CommandLine.h"
#include "OutputText.h"
#include "Progress.h"
#include "RecordFormat.h"
#include "TargetSource.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>

namespace pinpost::cli {

namespace {

// The text format leaves the switch and is handled by the final return, so every path returns a
// string.
std::string Formatted(const CommandLine& commandLine, const LookupRecord& record) {
    switch (commandLine.format) {
    case OutputFormat::Json:
        return JsonLine(record);
    case OutputFormat::Csv:
        return CsvRow(record);
    case OutputFormat::Fields:
        return FieldLine(record, commandLine.fields);
    case OutputFormat::Text:
        break;
    }
    return TextBlock(record);
}

// Keeps an unset variable (nothing) apart from one set to an empty string.
std::optional<std::string> Environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

} // namespace

int RunPinpost(int argc, const char* const* argv) {
    const ParsedCommandLine parsed = ParseCommandLine(argc, argv, Environment);
    // Parsing has already settled the outcome, so its exit status is passed on.
    if (!parsed.commandLine)
        return parsed.exitStatus;
    const CommandLine& commandLine = *parsed.commandLine;
    // Nothing to look up and a person at the keyboard, not a pipe: say how to use it.
    if (commandLine.targets.empty() && ::isatty(STDIN_FILENO) == 1) {
        std::fputs(commandLine.usage.c_str(), stderr);
        return 2;
    }

    TargetSource targets(commandLine.targets, STDIN_FILENO, commandLine.extract);
    // The progress line needs a terminal on standard error and none on standard output; otherwise
    // it would mix with the records.
    Progress progress(stderr, targets.KnownCount(),
                      ::isatty(STDERR_FILENO) == 1 && ::isatty(STDOUT_FILENO) != 1);
    if (commandLine.format == OutputFormat::Csv) {
        std::fputs(CsvHeader().c_str(), stdout);
        // Flushed now, so a reader of the pipe has the header before the first lookup finishes.
        std::fflush(stdout);
    }

    ServiceHealth health;
    bool anyFailed = false;
    // Targets that failed on a service already reported down, by the message that said so.
    std::map<std::string, std::size_t> notAskedAgain;
    LookUpAll([&] { return targets.Next(); }, commandLine.services, commandLine.timeouts,
              commandLine.jobs, health,
              [&](std::size_t, const LookupRecord& record, bool nextIsDone) {
                  const std::string text = Formatted(commandLine, record);
                  std::fwrite(text.data(), 1, text.size(), stdout);
                  // A record waits in the buffer only while the next one is already there.
                  if (!nextIsDone)
                      std::fflush(stdout);
                  if (record.failure) {
                      anyFailed = true;
                      if (record.serviceKnownDown) {
                          // The message names the stage and the service URL, so each failing
                          // service gets its own count.
                          ++notAskedAgain[record.failure->message];
                      } else {
                          // The progress line (records go elsewhere then) makes way for it.
                          progress.Clear();
                          std::fprintf(stderr, "pinpost: %s: %s%s\n",
                                       WithoutControls(record.target).c_str(),
                                       WithoutControls(record.failure->message).c_str(),
                                       record.tookServiceDown ? " (not asking it again)" : "");
                          progress.Redraw();
                      }
                  }
                  // Called for successes too, since the line shows both the total and the
                  // failures.
                  progress.Done(record.failure.has_value());
              });
    // Removes the progress line before the summaries, which would otherwise start on it.
    progress.Clear();
    for (const auto& [message, count] : notAskedAgain)
        std::fprintf(stderr, "pinpost: %zu more target%s failed without asking again: %s\n", count,
                     count == 1 ? "" : "s", WithoutControls(message).c_str());
    std::fflush(stderr);
    // Failures that were only counted set this flag as well, so they also lead to status 1.
    return anyFailed ? 1 : 0;
}

} // namespace pinpost::cli
