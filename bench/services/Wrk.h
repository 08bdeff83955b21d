#pragma once

#include <string>

namespace pinpost::bench {

// One run of Debian's wrk against `url`, with a Lua `script` (empty: plain GET).
struct WrkFigures {
    bool ran = false;
    double requestsPerSecond = 0;
    double p50Milliseconds = 0;
    double p99Milliseconds = 0;
    long errors = 0; // connect, read, write, time-out errors and non-2xx answers
};

WrkFigures RunWrk(const std::string& url, int connections, int seconds,
                  const std::string& script = "");

} // namespace pinpost::bench
