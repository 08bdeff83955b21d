#pragma once

#include <cstddef>

namespace pinpost::http {

// Bounds on what one client can hold of a listener.
struct ServerLimits {
    std::size_t maxBody = 16 * 1024; // a name-to-address form is about a hundred bytes
    std::size_t maxHead = 64 * 1024; // request line and header lines together
    int readTimeoutSeconds = 5;      // a request's head and body, from its first byte to its last
    int writeTimeoutSeconds = 5;
    int keepAliveSeconds = 2; // idle time of a connection with no request under way
    std::size_t keepAliveRequests = 100;
    std::size_t threadsPerService = 16; // requests answered at once; connections wait unheld
    // Connections a service holds at once, and of them from one client address. Past either,
    // the longest idle connection is closed to make room, else the new one is refused (503).
    std::size_t maxConnections = 4096;
    std::size_t maxConnectionsPerAddress = 2048;
    // Bytes of unanswered requests a service holds over all its connections; past it the
    // connection holding most of an unfinished request is closed.
    std::size_t maxBufferedBytes = 32 * 1024 * 1024;
};

} // namespace pinpost::http
