/*
 * Plays a badly behaved HTTP client over plain IPv4 sockets, to see how a server limits it.
 * ConnectFrom opens a connection that the caller owns, RunTrickle feeds one slowly until the
 * server closes it or the time budget is spent, and CountAnswered checks many connections and
 * closes them all.
 */
#include "HostileClient.h"

#include "PollRetrying.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace pinpost::testsupport {

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in AddressOf(const std::string& host, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    return address;
}

} // namespace

int ConnectFrom(const std::string& from, const std::string& host, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (!from.empty()) {
        // Port 0 lets the system choose one; only the source address is fixed.
        const sockaddr_in local = AddressOf(from, 0);
        if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            close(fd);
            return -1;
        }
    }
    const sockaddr_in peer = AddressOf(host, port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Discards whatever arrives, so an answer on this connection is lost. An end of stream or a
// receive error counts as closed.
bool ClosedByPeer(int fd, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (!WaitUntil(fd, POLLIN, deadline))
            return false;
        char sink[4096];
        if (recv(fd, sink, sizeof sink, MSG_DONTWAIT) <= 0)
            return true;
    }
}

TrickleResult RunTrickle(const std::string& host, int port, const Trickle& trickle) {
    TrickleResult result;
    const int fd = ConnectFrom(trickle.from, host, port);
    if (fd < 0)
        return result;
    result.connected = true;
    const auto until = Clock::now() + trickle.budget;
    send(fd, trickle.prefix.data(), trickle.prefix.size(), MSG_NOSIGNAL);
    for (std::size_t i = 0; Clock::now() < until; ++i) {
        // This wait is also the pause between two bytes.
        if (ClosedByPeer(fd, trickle.every)) {
            result.closedByServer = Clock::now() < until;
            break;
        }
        // The drip repeats: "ab" sends a, b, a. It must not be empty, as the remainder divides by
        // its size.
        const char byte = trickle.drip[i % trickle.drip.size()];
        if (send(fd, &byte, 1, MSG_NOSIGNAL) != 1) {
            result.closedByServer = true;
            break;
        }
    }
    close(fd);
    return result;
}

int CountAnswered(const std::vector<int>& connections,
                  std::chrono::steady_clock::time_point deadline) {
    int answered = 0;
    for (const int fd : connections) {
        // The wanted prefix has 13 characters, so 16 bytes hold it; zeros fill up a short read.
        // The connections share one deadline.
        char head[16] = {};
        if (WaitUntil(fd, POLLIN, deadline) && recv(fd, head, sizeof head, 0) > 0 &&
            std::string_view(head, sizeof head).starts_with("HTTP/1.1 200 "))
            ++answered;
        close(fd);
    }
    return answered;
}

} // namespace pinpost::testsupport
