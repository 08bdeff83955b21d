#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pinpost::test {

// One scripted answer to one request.
struct Reply {
    std::string bytes;                 // sent as they are
    bool close = false;                // close the connection after sending
    std::chrono::milliseconds drip{0}; // pause between single bytes (0: send at once)
    std::string later;                 // sent after `pause`, e.g. the final response after a 100
    std::chrono::milliseconds pause{0};
};

// A web peer on 127.0.0.1 (port chosen by the system) that records every request's raw bytes
// and plays scripted replies in order, one per request, across connections. Once the replies
// run out it closes each connection after reading its request. Serves one connection at a time
// on its own thread; every wait is bounded, and the destructor stops it.
class ScriptedPeer {
public:
    ScriptedPeer();
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    std::uint16_t Port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    std::string BaseUrl() const;

    void Add(Reply reply);
    void Add(std::string bytes, bool close = false);

    std::vector<std::string> Requests() const;
    int Connections() const { return m_connections.load(); }

private:
    void Serve();
    void ServeConnection(int fd);
    bool ReadRequest(int fd, std::string& request);
    bool SendBytes(int fd, const std::string& bytes, std::chrono::milliseconds drip);

    int m_listenFd = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_mutex;
    std::deque<Reply> m_replies;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

// A loopback port that nobody listens on (bound once, then released).
std::uint16_t UnusedPort();

} // namespace pinpost::test
