/*
 * Runs wrk through the shell, gathers all it prints and picks the figures out of that text with
 * regular expressions. A figure whose line is absent keeps its default of zero.
 */
#include "Wrk.h"

#include <cstdio>
#include <regex>
#include <sstream>

namespace pinpost::bench {

namespace {

// wrk prints a latency as "1.23ms", "456.00us" or "1.20s".
double Milliseconds(const std::string& number, const std::string& unit) {
    const double value = std::stod(number);
    // "456.00us" gives 0.456 and "1.20s" gives 1200.
    return unit == "us" ? value / 1000 : unit == "s" ? value * 1000 : value;
}

} // namespace

WrkFigures RunWrk(const std::string& url, int connections, int seconds, const std::string& script) {
    // wrk refuses to run with more threads than connections, so a single connection gets one
    // thread.
    const int threads = connections < 2 ? 1 : 2; // the machine's two cores, shared with the server
    std::ostringstream command;
    command << "wrk --latency -t" << threads << " -c" << connections << " -d" << seconds << "s ";
    if (!script.empty()) {
        command << "-s " << script << " ";
    }
    command << url << " 2>&1";
    WrkFigures figures;
    FILE* pipe = popen(command.str().c_str(), "r");
    if (pipe == nullptr) {
        return figures;
    }
    std::string output;
    char line[512];
    while (fgets(line, sizeof line, pipe) != nullptr) {
        output += line;
    }
    // popen succeeds even when the shell cannot find wrk; only the exit status here tells.
    figures.ran = pclose(pipe) == 0;
    std::smatch match;
    if (std::regex_search(output, match, std::regex(R"(Requests/sec:\s+([0-9.]+))"))) {
        figures.requestsPerSecond = std::stod(match[1]);
    }
    if (std::regex_search(output, match, std::regex(R"(50%\s+([0-9.]+)(us|ms|s))"))) {
        figures.p50Milliseconds = Milliseconds(match[1], match[2]);
    }
    if (std::regex_search(output, match, std::regex(R"(99%\s+([0-9.]+)(us|ms|s))"))) {
        figures.p99Milliseconds = Milliseconds(match[1], match[2]);
    }
    // wrk prints these lines only when something failed. "connect 0, read 3, write 0, timeout 2"
    // and 5 bad responses add up to 10.
    for (const char* pattern : {R"(connect (\d+), read (\d+), write (\d+), timeout (\d+))",
                                R"(Non-2xx or 3xx responses: (\d+))"}) {
        if (std::regex_search(output, match, std::regex(pattern))) {
            // Group 0 is the whole match, not a number.
            for (std::size_t i = 1; i < match.size(); ++i) {
                figures.errors += std::stol(match[i]);
            }
        }
    }
    return figures;
}

} // namespace pinpost::bench
