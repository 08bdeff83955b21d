#include "GoodClient.h"

#include "PollRetrying.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace pinpost::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Whole once the head and the body its Content-Length announces are in.
bool Whole(const std::string& bytes) {
    const std::size_t headEnd = bytes.find("\r\n\r\n");
    const std::size_t at = bytes.find("Content-Length: ");
    return headEnd != std::string::npos && at != std::string::npos && at < headEnd &&
           bytes.size() >= headEnd + 4 + std::stoul(bytes.substr(at + 16));
}

} // namespace

std::string AskOnce(const std::string& host, int port, const std::string& request,
                    std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &peer.sin_addr);
    std::string bytes;
    int error = 0;
    socklen_t length = sizeof error;
    if ((connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0 ||
         errno == EINPROGRESS) &&
        WaitUntil(fd, POLLOUT, deadline) &&
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        char chunk[16384];
        while (!Whole(bytes) && WaitUntil(fd, POLLIN, deadline)) {
            const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0)
                break;
            bytes.append(chunk, static_cast<std::size_t>(got));
        }
    }
    close(fd);
    return Whole(bytes) ? bytes : std::string();
}

FreshRequests AskFresh(const std::string& host, int port, const std::string& request, int count,
                       std::chrono::milliseconds spacing, std::chrono::milliseconds timeout) {
    FreshRequests result;
    auto next = Clock::now();
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_until(next);
        next += spacing;
        const auto start = Clock::now();
        const std::string answer = AskOnce(host, port, request, timeout);
        if (answer.starts_with("HTTP/1.1 200 ")) {
            ++result.answered;
            result.milliseconds.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        } else {
            ++result.failed;
        }
    }
    return result;
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[at];
}

} // namespace pinpost::bench
