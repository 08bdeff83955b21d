/*
 * Wraps one non-blocking IPv4 socket so that callers see plain calls with time limits. Sending and
 * receiving are tried first, and poll is entered only when the kernel would block, after which the
 * call is tried again. The descriptor is the object's whole state: -1 means none, and a move hands
 * it over so that a single object closes it.
 */
#include "TcpConnection.h"

#include "ExchangeError.h"
#include "PollRetrying.h"
#include "SocketErrors.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pinpost::lookup {

namespace {

// Waits for the events; 0 when the time ran out, else the events seen.
int PollFor(int fd, short events, std::chrono::milliseconds timeout) {
    pollfd entry{fd, events, 0};
    const int result = PollRetrying(&entry, 1, timeout);
    if (result < 0)
        throw SocketFailure(WsaNumberFromErrno(errno));
    // The events may include POLLERR or POLLHUP, which poll reports unasked; callers therefore
    // test only for 0 and let their next socket call bring out the error.
    return result == 0 ? 0 : entry.revents;
}

} // namespace

TcpConnection::~TcpConnection() {
    Close();
}

TcpConnection::TcpConnection(TcpConnection&& other) noexcept : m_fd(other.m_fd) {
    other.m_fd = -1;
}

TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
    // Without this test a self-move would close the very descriptor it is meant to keep.
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

void TcpConnection::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        // Forgetting the number makes a second Close harmless; the kernel may already have given
        // it to another socket.
        m_fd = -1;
    }
}

TcpConnection TcpConnection::Open(std::uint32_t address, std::uint16_t port,
                                  std::chrono::milliseconds timeout) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        throw SocketFailure(WsaNumberFromErrno(errno));
    // From here the object owns the descriptor, so each throw below closes it.
    TcpConnection connection(fd);

    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(address);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        if (errno != EINPROGRESS)
            throw SocketFailure(WsaNumberFromErrno(errno));
        // A connect in progress makes the socket writable when it ends, whether it succeeded or
        // failed; SO_ERROR then tells which.
        if (PollFor(fd, POLLOUT, timeout) == 0)
            throw ExchangeError("Connect timed out.");
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        if (error != 0)
            throw SocketFailure(WsaNumberFromErrno(error));
    }
    // Requests go out in one write each; Nagle would only delay the small ones.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return connection;
}

void TcpConnection::SendAll(std::string_view bytes, std::chrono::milliseconds idle,
                            std::chrono::steady_clock::time_point deadline) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            // The kernel may take only part: if 4000 of 10000 bytes go out, the loop carries on
            // with the other 6000.
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left = TimeLeft(deadline);
            if (left.count() == 0)
                throw ExchangeError(kReadTimedOut);
            // The shorter limit decides both the wait and the message: with 4 s left and an idle
            // limit of 15 s, it waits 4 s and reports kReadTimedOut.
            if (PollFor(m_fd, POLLOUT, std::min(idle, left)) == 0)
                throw ExchangeError(left < idle ? kReadTimedOut : "Write timed out.");
            continue;
        }
        // A result of 0 sets no errno, so EPIPE is reported in its place.
        throw SocketFailure(WsaNumberFromErrno(sent < 0 ? errno : EPIPE));
    }
}

TcpConnection::ReadResult TcpConnection::Read(char* buffer, std::size_t size,
                                              std::chrono::milliseconds timeout,
                                              std::size_t& received) {
    received = 0;
    while (true) {
        const ssize_t count = ::recv(m_fd, buffer, size, 0);
        if (count > 0) {
            received = static_cast<std::size_t>(count);
            return ReadResult::Data;
        }
        if (count == 0)
            return ReadResult::Closed;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            throw SocketFailure(WsaNumberFromErrno(errno));
        // Any event leads back to recv, which tells data, close and error apart. The timeout
        // covers one wait, so each new wait gets it in full.
        if (PollFor(m_fd, POLLIN, timeout) == 0)
            return ReadResult::TimedOut;
    }
}

bool TcpConnection::IsIdleAndOpen() const {
    if (m_fd < 0)
        return false;
    pollfd entry{m_fd, POLLIN, 0};
    // A failed poll gives -1, which also counts as not reusable.
    const int ready = ::poll(&entry, 1, 0);
    // Readable means either a close (or reset) or bytes nobody asked for: both rule it out.
    return ready == 0;
}

} // namespace pinpost::lookup
