#pragma once

#include "Responder.h"
#include "ServerLimits.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

namespace pinpost::http {

// Serves one listening socket: a single thread waits on every connection with epoll and reads
// and writes them without blocking, and only a whole request, head and body in memory, goes to
// a worker thread. So slow, stalled or idle clients hold memory within bounds and never a
// worker.
class ConnectionLoop {
public:
    // Takes ownership of `listener`, a listening socket.
    ConnectionLoop(int listener, ServerLimits limits, Responder responder);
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
