/*
 * Plays a bare HTTP client: RawExchange connects, sends the request bytes unchanged and gathers
 * input until CompleteLength finds a whole response, then cuts the bytes there. ReadSome makes
 * each read against one shared deadline. When the connection fails, the answer comes back with
 * `connected` still false.
 */
#include "RawHttp.h"

#include "PollRetrying.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pinpost::testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Length of the whole response at the front of `bytes` once its head and the body its
// Content-Length announces have arrived; 0 before.
std::size_t CompleteLength(const std::string& bytes) {
    const std::size_t headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return 0;
    const std::string head = bytes.substr(0, headEnd);
    const std::size_t at = head.find("Content-Length: ");
    // Without that header, spelled just so, the response does not count as complete, and reading
    // goes on until the close or the deadline.
    if (at == std::string::npos)
        return 0;
    // With headEnd at 40 and a length of 5 the total is 40 + 4 + 5 = 49; 16 is the length of
    // "Content-Length: ".
    const std::size_t total = headEnd + 4 + std::stoul(head.substr(at + 16));
    return bytes.size() >= total ? total : 0;
}

// Reads once into `into`; false at the deadline, on end of stream (setting `closed`) or error.
bool ReadSome(int fd, Clock::time_point deadline, std::string& into, bool& closed) {
    // A time-out leaves `closed` alone, so the caller can tell it from a hang-up.
    if (!WaitUntil(fd, POLLIN, deadline))
        return false;
    char chunk[4096];
    const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) {
        closed = true;
        return false;
    }
    into.append(chunk, static_cast<std::size_t>(got));
    return true;
}

} // namespace

RawAnswer RawExchange(const std::string& host, int port, std::string_view request,
                      const RawOptions& options) {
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
    // The time starts after connecting, and the pause and the sending below use it up too.
    const auto deadline = Clock::now() + options.timeout;

    std::string_view rest = request;
    if (options.pauseAfter < rest.size()) {
        send(fd, rest.data(), options.pauseAfter, MSG_NOSIGNAL);
        rest.remove_prefix(options.pauseAfter);
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(options.pause.count())) > 0)
            rest = {};
    }
    while (!rest.empty()) {
        const ssize_t sent = send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            break; // the server may refuse before taking everything
        rest.remove_prefix(static_cast<std::size_t>(sent));
    }
    if (options.finishSending)
        shutdown(fd, SHUT_WR);

    std::string received;
    while (CompleteLength(received) == 0 && ReadSome(fd, deadline, received, answer.peerClosed)) {
    }
    if (options.readToClose) {
        while (ReadSome(fd, deadline, received, answer.peerClosed)) {
        }
    }
    close(fd);

    // If 60 bytes came and the first response takes 49, `following` gets 11; with no complete
    // response `bytes` keeps everything.
    const std::size_t first = CompleteLength(received);
    answer.bytes = first != 0 ? received.substr(0, first) : received;
    answer.following = first != 0 ? received.substr(first) : std::string();
    // In "HTTP/1.1 200 OK" the code sits at offsets 9 to 11, hence at least 12 bytes.
    if (answer.bytes.starts_with("HTTP/1.") && answer.bytes.size() >= 12)
        answer.status = std::stoi(answer.bytes.substr(9, 3));
    return answer;
}

} // namespace pinpost::testsupport
