#pragma once

#include <cstdint>
#include <string>

namespace pinpost::testsupport {

// Listener set-up on 127.0.0.1, the only address tests talk to.

// Binds `socket` (TCP or UDP) to 127.0.0.1 on a port the system picks: that port, or 0 when it
// failed.
std::uint16_t BindLoopback(int socket);

// A TCP socket listening on 127.0.0.1 at a port the system picks, which `port` receives.
// Throws std::runtime_error when the socket cannot be made, bound or listened on.
int ListenOnLoopback(std::uint16_t& port, int backlog = 16);

// A loopback port that nobody listens on (bound once, then released).
std::uint16_t UnusedPort();

// "http://127.0.0.1:<port>"
std::string LoopbackUrl(std::uint16_t port);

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

} // namespace pinpost::testsupport
