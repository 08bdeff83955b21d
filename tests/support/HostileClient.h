#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace pinpost::testsupport {

// A TCP connection to host:port from the loopback address `from` (empty: the system's choice),
// so that a test can play clients of several addresses. -1 when it cannot connect.
int ConnectFrom(const std::string& from, const std::string& host, int port);

// True once the peer has closed `fd` (end of stream or reset), waiting at most `timeout`;
// whatever the peer sends before that is read and dropped.
bool ClosedByPeer(int fd, std::chrono::milliseconds timeout);

// A client that sends `prefix`, then one byte of `drip` every `every`, never finishing its
// request: slowloris with a header, or a slow upload with a body.
struct Trickle {
    std::string from;
    std::string prefix;
    std::string drip;
    std::chrono::milliseconds every{200};
    std::chrono::milliseconds budget{6000}; // it gives up by itself after this long
};

struct TrickleResult {
    bool connected = false;
    bool closedByServer = false; // before the budget ran out
};

TrickleResult RunTrickle(const std::string& host, int port, const Trickle& trickle);

// How many of the connections get an answer of status 200 by `deadline`; closes each.
int CountAnswered(const std::vector<int>& connections,
                  std::chrono::steady_clock::time_point deadline);

} // namespace pinpost::testsupport
