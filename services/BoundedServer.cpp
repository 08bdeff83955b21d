#include "BoundedServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace pinpost::services {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `fd` is ready for `events`, at most `timeout`; false on time-out or error.
bool WaitFor(int fd, short events, std::chrono::milliseconds timeout) {
    pollfd ready{fd, events, 0};
    for (;;) {
        const int n = poll(&ready, 1, static_cast<int>(timeout.count()));
        if (n >= 0 || errno != EINTR) {
            return n > 0;
        }
    }
}

void AddressOf(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int rc = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                        : getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ip.clear();
    port = 0;
    if (rc != 0) {
        return;
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

// One accepted connection. The library reads a request's head one byte at a time, so reads
// come from a buffer; every byte handed out counts against the current request's allowance.
class ConnectionStream final : public httplib::Stream {
public:
    ConnectionStream(int fd, const BoundedServer::Bounds& bounds) : m_fd(fd), m_bounds(bounds) {}

    void StartRequest() {
        m_allowance = m_bounds.maxRequestBytes;
        m_status = 0;
    }
    // The status of the response written since StartRequest (0 before one was written).
    int Status() const { return m_status; }
    bool HasBuffered() const { return m_begin < m_end; }

    bool is_readable() const override {
        return HasBuffered() || WaitFor(m_fd, POLLIN, m_bounds.readTimeout);
    }

    bool is_writable() const override { return WaitFor(m_fd, POLLOUT, m_bounds.writeTimeout); }

    ssize_t read(char* ptr, size_t size) override {
        if (m_allowance == 0) {
            return -1;
        }
        size = std::min(size, m_allowance);
        if (!HasBuffered()) {
            if (!is_readable()) {
                return -1;
            }
            ssize_t got;
            do {
                got = recv(m_fd, m_buffer.data(), m_buffer.size(), 0);
            } while (got < 0 && errno == EINTR);
            if (got <= 0) {
                return got;
            }
            m_begin = 0;
            m_end = static_cast<std::size_t>(got);
        }
        const std::size_t n = std::min(size, m_end - m_begin);
        std::memcpy(ptr, m_buffer.data() + m_begin, n);
        m_begin += n;
        m_allowance -= n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) {
            return -1;
        }
        // The library writes a response's status line in one call.
        const std::string_view bytes(ptr, size);
        if (m_status == 0 && bytes.starts_with("HTTP/1.") && bytes.size() >= 12) {
            const std::string_view code = bytes.substr(9, 3);
            if (std::all_of(code.begin(), code.end(),
                            [](char c) { return c >= '0' && c <= '9'; })) {
                m_status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
            }
        }
        ssize_t sent;
        do {
            sent = send(m_fd, ptr, size, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        return sent;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        AddressOf(m_fd, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        AddressOf(m_fd, false, ip, port);
    }
    socket_t socket() const override { return m_fd; }

private:
    int m_fd;
    const BoundedServer::Bounds& m_bounds;
    std::array<char, 4096> m_buffer{};
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::size_t m_allowance = 0;
    int m_status = 0;
};

// Closes after letting the client read the last answer: closing with unread request bytes in
// the receive buffer makes the kernel reset the connection, and a reset can destroy the answer
// before the client reads it. So the sending side is shut first and what still arrives is read
// and dropped, within bounds, before the close.
void LingeringClose(int fd) {
    shutdown(fd, SHUT_WR);
    const auto until = Clock::now() + std::chrono::seconds(1);
    std::array<char, 4096> sink{};
    for (std::size_t dropped = 0; dropped < 256 * 1024 && Clock::now() < until;) {
        if (!WaitFor(fd, POLLIN, std::chrono::milliseconds(100))) {
            continue;
        }
        const ssize_t got = recv(fd, sink.data(), sink.size(), 0);
        if (got <= 0) {
            break;
        }
        dropped += static_cast<std::size_t>(got);
    }
    close(fd);
}

} // namespace

bool BoundedServer::process_and_close_socket(socket_t sock) {
    ConnectionStream stream(sock, m_bounds);
    bool served = false;
    for (std::size_t left = m_bounds.keepAliveRequests; left > 0; --left) {
        // Wait for the next request in short steps, so that stopping the server is not held
        // up by an idle connection.
        const auto idleUntil = Clock::now() + m_bounds.keepAliveTimeout;
        bool ready = stream.HasBuffered();
        while (!ready && svr_sock_ != INVALID_SOCKET && Clock::now() < idleUntil) {
            ready = WaitFor(sock, POLLIN, std::chrono::milliseconds(100));
        }
        if (!ready || svr_sock_ == INVALID_SOCKET) {
            break;
        }
        stream.StartRequest();
        bool closed = false;
        served = process_request(stream, left == 1, closed, nullptr);
        // After a refusal the rest of what the client sent (an unread body, the remainder of a
        // broken head) must not be taken for further requests.
        if (!served || closed || stream.Status() >= 400) {
            break;
        }
    }
    LingeringClose(sock);
    return served;
}

} // namespace pinpost::services
