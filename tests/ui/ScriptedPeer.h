#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace pinpost::ui::test {

// A loopback HTTP peer on a thread of its own (the lookup blocks the test's thread): for each
// connection it reads one request, head and Content-Length body, hands the head to the script,
// writes back the script's bytes as they are and closes. Every wait is bounded.
class ScriptedPeer {
public:
    using Script = std::function<std::string(const std::string& requestHead)>;
    explicit ScriptedPeer(Script script);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    // "http://127.0.0.1:<port>"
    std::string BaseUrl() const;

private:
    void Serve();
    void Answer(int connection);

    Script m_script;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A loopback port that refuses connections: bound, so nothing else can take it while the test
// runs, but never listening.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    std::string BaseUrl() const;

private:
    int m_socket = -1;
    std::uint16_t m_port = 0;
};

// A complete response with the given status line and body, closing the connection.
std::string HttpResponse(const std::string& statusLine, const std::string& body);

} // namespace pinpost::ui::test
