#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pinpost::testsupport {

// One scripted answer to one request.
struct Reply {
    std::string bytes;                 // sent as they are
    bool close = false;                // close the connection after sending
    std::chrono::milliseconds drip{0}; // pause between single bytes (0: send at once)
    std::string later;                 // sent after `pause`, e.g. the final response after a 100
    std::chrono::milliseconds pause{0};
    // Answer as soon as the request head is in, leaving its body unread (as a server refusing
    // a body too large does); with `close`, the close then resets the connection.
    bool beforeBody = false;
};

// A web peer on 127.0.0.1 (port chosen by the system) on a thread of its own, so the client
// under test may block the test's thread. It reads each request, head and Content-Length body,
// records its raw bytes, and answers in one of two ways:
// - played in order: the replies given to Add, one per request, across connections; once they
//   run out it closes each connection after reading its request;
// - computed: a responder given at construction turns each request head into the response
//   bytes, which are sent as they are before the peer ends its side of the connection.
// Serves one connection at a time; every wait is bounded, and the destructor stops it.
class ScriptedPeer {
public:
    using Responder = std::function<std::string(const std::string& requestHead)>;

    ScriptedPeer();
    explicit ScriptedPeer(Responder responder);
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
    bool ReadRequest(int fd, std::string& request, bool headOnly);
    bool SendBytes(int fd, const std::string& bytes, std::chrono::milliseconds drip);

    const Responder m_responder;
    int m_listenFd = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_mutex;
    std::deque<Reply> m_replies;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

// A complete response with the given status line and body, closing the connection.
std::string HttpResponse(const std::string& statusLine, const std::string& body);

} // namespace pinpost::testsupport
