#include "ScriptedPeer.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace pinpost::ui::test {

namespace {

constexpr int kPollMs = 20;
constexpr int kReadTimeoutMs = 5000;

// A socket bound to 127.0.0.1 on a port the system picks; returns the port.
std::uint16_t BindLoopback(int socket) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("bind failed");
    // With port 0 the system chooses at bind time, so the number has to be read back into the same
    // structure.
    socklen_t length = sizeof address;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

std::string LoopbackUrl(std::uint16_t port) {
    return "http://127.0.0.1:" + std::to_string(port);
}

} // namespace

ScriptedPeer::ScriptedPeer(Script script) : m_script(std::move(script)) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    m_port = BindLoopback(m_listener);
    ::listen(m_listener, 8);
    m_thread = std::thread([this] { Serve(); });
}

ScriptedPeer::~ScriptedPeer() {
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
}

std::string ScriptedPeer::BaseUrl() const {
    return LoopbackUrl(m_port);
}

void ScriptedPeer::Serve() {
    while (!m_stop) {
        pollfd waiting{m_listener, POLLIN, 0};
        // A short poll comes before accept4 because a blocking accept would never look at the stop
        // flag, and the destructor's join would hang.
        if (::poll(&waiting, 1, kPollMs) <= 0)
            continue;
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        Answer(connection);
        ::close(connection);
    }
}

void ScriptedPeer::Answer(int connection) {
    std::string request;
    std::size_t headEnd = std::string::npos;
    std::size_t wanted = 0;
    char buffer[4096];
    while (headEnd == std::string::npos || request.size() < wanted) {
        pollfd readable{connection, POLLIN, 0};
        if (::poll(&readable, 1, kReadTimeoutMs) <= 0)
            return;
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0)
            return;
        request.append(buffer, static_cast<std::size_t>(got));
        if (headEnd == std::string::npos &&
            (headEnd = request.find("\r\n\r\n")) != std::string::npos) {
            // With a head of 100 bytes and Content-Length 12, wanted is 100 + 4 + 12 = 116. Only
            // this copy is lowercased; the script gets the head as sent.
            wanted = headEnd + 4;
            std::string head = request.substr(0, headEnd);
            for (char& c : head)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (const std::size_t at = head.find("\r\ncontent-length:"); at != std::string::npos)
                wanted += std::strtoul(head.c_str() + at + 17, nullptr, 10);
        }
    }
    // The script runs on the peer's thread, so state it shares with the test needs synchronising.
    const std::string response = m_script(request.substr(0, headEnd));
    std::size_t sent = 0;
    while (sent < response.size()) {
        const ssize_t put =
            ::send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        // MSG_NOSIGNAL turns a client that has gone away into an error return here instead of a
        // SIGPIPE.
        if (put <= 0)
            return;
        sent += static_cast<std::size_t>(put);
    }
    ::shutdown(connection, SHUT_WR);
}

RefusingPort::RefusingPort() {
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    m_port = BindLoopback(m_socket);
}

RefusingPort::~RefusingPort() {
    ::close(m_socket);
}

std::string RefusingPort::BaseUrl() const {
    return LoopbackUrl(m_port);
}

std::string HttpResponse(const std::string& statusLine, const std::string& body) {
    return statusLine +
           "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace pinpost::ui::test
