/*
 * Runs a small HTTP server on its own thread. Serve accepts a connection and ServeConnection loops
 * over its requests: ReadRequest collects the bytes, they are recorded, and SendBytes writes an
 * answer from the queue or the responder. m_mutex guards the replies and the recorded requests,
 * which the test's thread reaches through Add and Requests; it is not held while bytes are read or
 * sent. Waits for input are cut into 20 ms slices so that m_stop is noticed.
 */
#include "ScriptedPeer.h"

#include "Loopback.h"

#include <cctype>
#include <cstdlib>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pinpost::testsupport {

namespace {

constexpr auto kTick = std::chrono::milliseconds(20);
// No test waits longer than this for a client's bytes.
constexpr auto kGiveUp = std::chrono::seconds(20);

std::size_t ContentLength(const std::string& head) {
    std::string lower;
    for (char c : head)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The name is matched in lower case and the number read from the original text at the same
    // offset. 17 is the length of the searched string, and strtoul skips a space before the
    // digits.
    const auto at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos)
        return 0;
    return static_cast<std::size_t>(std::strtoul(head.c_str() + at + 17, nullptr, 10));
}

} // namespace

// An empty responder tests as false, which selects the queue of replies.
ScriptedPeer::ScriptedPeer() : ScriptedPeer(Responder()) {}

ScriptedPeer::ScriptedPeer(Responder responder) : m_responder(std::move(responder)) {
    // Listening comes first: if it throws there is no thread to join, and clients can connect as
    // soon as the constructor returns.
    m_listenFd = ListenOnLoopback(m_port);
    m_thread = std::thread([this] { Serve(); });
}

ScriptedPeer::~ScriptedPeer() {
    m_stop = true;
    // The thread uses m_listenFd until it ends, so it is joined before the close.
    m_thread.join();
    ::close(m_listenFd);
}

std::string ScriptedPeer::BaseUrl() const {
    return LoopbackUrl(m_port);
}

void ScriptedPeer::Add(Reply reply) {
    std::lock_guard lock(m_mutex);
    m_replies.push_back(std::move(reply));
}

void ScriptedPeer::Add(std::string bytes, bool close) {
    Reply reply;
    reply.bytes = std::move(bytes);
    reply.close = close;
    // The other Add takes the lock; std::mutex is not recursive, so it must not be held here.
    Add(std::move(reply));
}

std::vector<std::string> ScriptedPeer::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void ScriptedPeer::Serve() {
    while (!m_stop) {
        pollfd entry{m_listenFd, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(kTick.count())) <= 0)
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++m_connections;
        ServeConnection(fd);
        ::close(fd);
    }
}

void ScriptedPeer::ServeConnection(int fd) {
    while (!m_stop) {
        bool headOnly = false;
        {
            std::lock_guard lock(m_mutex);
            // How much to read depends on the reply, so it is looked at before the request comes.
            // Only this thread removes replies and Add appends, so a front seen here is still the
            // front when it is taken below.
            headOnly = !m_responder && !m_replies.empty() && m_replies.front().beforeBody;
        }
        std::string request;
        if (!ReadRequest(fd, request, headOnly))
            return;
        Reply reply;
        bool haveReply = false;
        {
            std::lock_guard lock(m_mutex);
            // Recorded before answering, so a client that has its answer finds its request in
            // Requests.
            m_requests.push_back(request);
            if (!m_responder && !m_replies.empty()) {
                reply = std::move(m_replies.front());
                m_replies.pop_front();
                haveReply = true;
            }
        }
        if (m_responder) {
            // One request a connection: the computed answer, then the end of our side.
            if (SendBytes(fd, m_responder(request.substr(0, request.find("\r\n\r\n"))), {}))
                ::shutdown(fd, SHUT_WR);
            return;
        }
        if (!haveReply)
            return;
        if (!SendBytes(fd, reply.bytes, reply.drip))
            return;
        if (!reply.later.empty()) {
            std::this_thread::sleep_for(reply.pause);
            if (!SendBytes(fd, reply.later, reply.drip))
                return;
        }
        if (reply.close)
            return;
    }
}

// Reads one request head and, unless `headOnly`, its Content-Length body. False when the client
// closed first or the wait ran out.
bool ScriptedPeer::ReadRequest(int fd, std::string& request, bool headOnly) {
    const auto deadline = std::chrono::steady_clock::now() + kGiveUp;
    std::size_t needed = std::string::npos;
    char buffer[8192];
    while (!m_stop && std::chrono::steady_clock::now() < deadline) {
        if (needed == std::string::npos) {
            const auto end = request.find("\r\n\r\n");
            // A head ending at offset 30 with a length of 5 needs 30 + 4 + 5 = 39 bytes, or 34
            // when only the head is wanted.
            if (end != std::string::npos)
                needed = end + 4 + (headOnly ? 0 : ContentLength(request.substr(0, end + 2)));
        }
        if (needed != std::string::npos && request.size() >= needed)
            return true;
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(kTick.count())) <= 0)
            continue;
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count <= 0)
            return false;
        request.append(buffer, static_cast<std::size_t>(count));
    }
    return false;
}

bool ScriptedPeer::SendBytes(int fd, const std::string& bytes, std::chrono::milliseconds drip) {
    std::size_t sent = 0;
    while (sent < bytes.size() && !m_stop) {
        // With a drip each send carries one byte, so 200 bytes at 5 ms take at least a second.
        const std::size_t chunk = drip.count() > 0 ? 1 : bytes.size() - sent;
        // MSG_NOSIGNAL makes a write to a closed connection an error instead of a SIGPIPE, which
        // would end the test process.
        const ssize_t count = ::send(fd, bytes.data() + sent, chunk, MSG_NOSIGNAL);
        if (count <= 0)
            return false;
        sent += static_cast<std::size_t>(count);
        if (drip.count() > 0)
            std::this_thread::sleep_for(drip);
    }
    return true;
}

// The status line comes without its line break. The Connection header is only text: Reply::close
// or the responder mode decides when the socket closes.
std::string HttpResponse(const std::string& statusLine, const std::string& body) {
    return statusLine +
           "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace pinpost::testsupport
