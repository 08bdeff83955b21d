#include "Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace pinpost::testsupport {

std::uint16_t BindLoopback(int socket) {
    // The port stays zero here, which asks the system for a free one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return 0;
    // The port the system chose has to be read back from the socket, and it comes in network byte
    // order.
    socklen_t length = sizeof address;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

int ListenOnLoopback(std::uint16_t& port, int backlog) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket");
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    port = BindLoopback(fd);
    if (port == 0 || ::listen(fd, backlog) != 0) {
        ::close(fd);
        throw std::runtime_error("bind/listen");
    }
    return fd;
}

std::uint16_t UnusedPort() {
    std::uint16_t port = 0;
    const int fd = ListenOnLoopback(port);
    ::close(fd);
    return port;
}

std::string LoopbackUrl(std::uint16_t port) {
    return "http://127.0.0.1:" + std::to_string(port);
}

RefusingPort::RefusingPort() {
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    m_port = BindLoopback(m_socket);
    // The destructor does not run for a constructor that throws, so the socket is closed here.
    if (m_port == 0) {
        ::close(m_socket);
        throw std::runtime_error("bind failed");
    }
}

RefusingPort::~RefusingPort() {
    ::close(m_socket);
}

std::string RefusingPort::BaseUrl() const {
    return LoopbackUrl(m_port);
}

} // namespace pinpost::testsupport
