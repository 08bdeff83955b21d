#pragma once

#include "BufferedServer.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

namespace pinpost::http {

// Bounds on what clients can hold of one listener.
struct LoopBounds {
    std::size_t maxHead = 64 * 1024;
    std::size_t maxBody = 16 * 1024;
    // From a request's first byte to its last: a client that sends slowly, byte by byte, is
    // cut off all the same.
    std::chrono::milliseconds requestTimeout{5000};
    // A connection with no request under way (a fresh one, or one kept after an answer).
    std::chrono::milliseconds idleTimeout{2000};
    std::chrono::milliseconds writeTimeout{5000};
    std::size_t keepAliveRequests = 100;
    // Past these, an idle connection (the longest idle first) is closed to make room, or else
    // the new connection is refused.
    std::size_t maxConnections = 4096;
    std::size_t maxConnectionsPerAddress = 2048;
    // Request bytes all connections may hold at once; past it the connection holding most of
    // an unfinished request is closed.
    std::size_t maxBufferedBytes = 32 * 1024 * 1024;
    std::size_t workers = 16; // requests answered at once
};

// Answers one whole request; runs on a worker thread.
using Responder = std::function<Answer(std::string_view request, const Peer& peer, bool last)>;

// Serves one listening socket: a single thread waits on every connection with epoll and reads
// and writes them without blocking, and only a whole request, head and body in memory, goes to
// a worker thread. So slow, stalled or idle clients hold memory within bounds and never a
// worker.
class ConnectionLoop {
public:
    // Takes ownership of `listener`, a listening socket.
    ConnectionLoop(int listener, LoopBounds bounds, Responder responder);
    ~ConnectionLoop();
    ConnectionLoop(const ConnectionLoop&) = delete;
    ConnectionLoop& operator=(const ConnectionLoop&) = delete;

    void Start();
    // Stops accepting, lets the requests under way be answered (within bounds), closes every
    // connection and the listener.
    void Stop();

private:
    struct State;
    std::unique_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace pinpost::http
