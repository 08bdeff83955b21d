#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace pinpost::bench {

// A well-behaved client: each request on a fresh connection from 127.0.0.1, sent whole, its
// answer read to the end of the body its Content-Length announces.
struct FreshRequests {
    int answered = 0; // status 200
    int failed = 0;   // no connection, another status, or no whole answer within the time-out
    std::vector<double> milliseconds; // of each answered request, connect to last byte
};

FreshRequests AskFresh(const std::string& host, int port, const std::string& request, int count,
                       std::chrono::milliseconds spacing,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5));

// The answer to one request on a fresh connection (empty on failure).
std::string AskOnce(const std::string& host, int port, const std::string& request,
                    std::chrono::milliseconds timeout);

// The value at `fraction` (0 to 1) of the sorted values; 0 for none.
double Percentile(std::vector<double> values, double fraction);

} // namespace pinpost::bench
