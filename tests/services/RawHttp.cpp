/*
 * Plays an HTTP client over a plain socket, so that a test decides exactly which bytes go out and
 * when. One call connects, sends the request, reads until the answer is complete, and closes the
 * socket. A failed connection shows as an unconnected answer, and a broken exchange as whatever
 * bytes had arrived.
 */
#include "RawHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pinpost::services::testing {

namespace {

using Clock = std::chrono::steady_clock;

// True once `bytes` hold a whole response head and the body its Content-Length announces.
bool Complete(const std::string& bytes) {
    const std::size_t headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
        return false;
    }
    const std::string head = bytes.substr(0, headEnd);
    const std::size_t at = head.find("Content-Length: ");
    // Without a length the answer never counts as complete, so reading goes on until the peer
    // closes or time runs out.
    if (at == std::string::npos) {
        return false;
    }
    // 16 is the length of the text searched for, and stoul stops at the line end. With the head
    // ending at 40 and a length of 5, 40 + 4 + 5 = 49 bytes are needed.
    const std::size_t length = std::stoul(head.substr(at + 16));
    return bytes.size() >= headEnd + 4 + length;
}

} // namespace

RawAnswer RawExchange(const std::string& host, int port, std::string_view request,
                      std::chrono::milliseconds timeout, std::size_t pauseAfter,
                      std::chrono::milliseconds pause, bool finishSending) {
    RawAnswer answer;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &peer.sin_addr);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        close(fd);
        return answer;
    }
    answer.connected = true;
    const auto deadline = Clock::now() + timeout;

    std::string_view rest = request;
    if (pauseAfter < rest.size()) {
        send(fd, rest.data(), pauseAfter, MSG_NOSIGNAL);
        rest.remove_prefix(pauseAfter);
        // The pause ends early when the server answers or hangs up meanwhile.
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(pause.count())) > 0) {
            rest = {};
        }
    }
    while (!rest.empty()) {
        // MSG_NOSIGNAL turns a closed connection into an error result; SIGPIPE would end the test
        // process.
        const ssize_t sent = send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            break; // the server may refuse before taking everything
        }
        rest.remove_prefix(static_cast<std::size_t>(sent));
    }
    if (finishSending) {
        // Only the sending side closes: the server sees the end of the input and can still answer.
        shutdown(fd, SHUT_WR);
    }
    while (!Complete(answer.bytes)) {
        // Worked out anew each round, so an answer trickling in cannot stretch the total wait.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char chunk[4096];
        const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) {
            break;
        }
        answer.bytes.append(chunk, static_cast<std::size_t>(got));
    }
    close(fd);
    // In "HTTP/1.1 200" the code stands at index 9 to 11, hence the least size of 12.
    if (answer.bytes.starts_with("HTTP/1.") && answer.bytes.size() >= 12) {
        answer.status = std::stoi(answer.bytes.substr(9, 3));
    }
    return answer;
}

} // namespace pinpost::services::testing
