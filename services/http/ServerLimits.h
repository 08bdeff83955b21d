#pragma once

#include <chrono>
#include <cstddef>

namespace pinpost::http {

// Bounds on what clients can hold of one listener.
struct ServerLimits {
    std::size_t maxHead = 64 * 1024; // request line and header lines together
    std::size_t maxBody = 16 * 1024; // a name-to-address form is about a hundred bytes
    // From a request's first byte to its last: a client that sends slowly, byte by byte, is
    // cut off all the same.
    std::chrono::milliseconds requestTimeout{5000};
    // A connection with no request under way (a fresh one, or one kept after an answer).
    std::chrono::milliseconds idleTimeout{2000};
    std::chrono::milliseconds writeTimeout{5000};
    std::size_t keepAliveRequests = 100;
    std::size_t workers = 16; // requests answered at once; connections wait unheld
    // Of them, how many answer one client at once (a client: its address group, see
    // ClientGroup): the rest of its requests wait their turn, so one client, however many
    // requests it sends or however slow they are to answer, leaves the other workers free.
    std::size_t maxWorkersPerClient = 4;
    // Connections a listener holds at once, and of them from one client (its address group,
    // see ClientGroup: all of 127/8 is one, each IPv6 /64 is one). Past either, a connection
    // with no request under way or one not yet whole (idle or slow) is closed to make room: the
    // oldest of the exact address that holds the most, so that addresses crowding a machine's
    // share cannot lock out another address of it. With none to close, the new one is refused.
    std::size_t maxConnections = 4096;
    std::size_t maxConnectionsPerAddress = 2048;
    // Bytes of unanswered requests a listener holds over all its connections; past it the
    // connection holding most of an unfinished request is closed.
    std::size_t maxBufferedBytes = 32 * 1024 * 1024;
    // Answer only the processes of the user the server runs as: a connection from another
    // user's process (its owner read from the kernel's socket tables) gets 403 and is closed
    // before a byte of it is read, so that one user's lookups never reach another's store.
    bool ownUserOnly = false;
};

} // namespace pinpost::http
