#include "Crowds.h"

#include "PollRetrying.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pinpost::bench {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A non-blocking connect from `source` under way; -1 when it cannot be started.
int ConnectFrom(const std::string& source, const std::string& host, int port, int receiveBuffer) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &local.sin_addr);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &peer.sin_addr);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        (connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0 &&
         errno != EINPROGRESS)) {
        close(fd);
        return -1;
    }
    return fd;
}

std::vector<int> ConnectAndSend(const std::string& host, int port,
                                const std::vector<std::string>& sources, const std::string& request,
                                int count, int receiveBuffer) {
    std::vector<int> clients;
    for (int i = 0; i < count; ++i) {
        const int fd = ConnectFrom(sources[static_cast<std::size_t>(i) % sources.size()], host,
                                   port, receiveBuffer);
        if (fd >= 0)
            clients.push_back(fd);
    }
    const auto deadline = Clock::now() + 10s;
    for (const int fd : clients)
        if (WaitUntil(fd, POLLOUT, deadline))
            send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    return clients;
}

} // namespace

void SendAndClose(const std::string& host, int port, const std::vector<std::string>& sources,
                  const std::string& request, int count) {
    // In rounds of a hundred, as a client that opens, asks and closes in a loop would.
    for (int done = 0; done < count; done += 100)
        for (const int fd :
             ConnectAndSend(host, port, sources, request, std::min(100, count - done), 0))
            close(fd);
}

std::vector<int> OpenNeverReading(const std::string& host, int port,
                                  const std::vector<std::string>& sources,
                                  const std::string& request, int count) {
    return ConnectAndSend(host, port, sources, request, count, 4096);
}

RequestsInFlight::RequestsInFlight(std::string host, int port, std::vector<std::string> sources,
                                   int inFlight, std::string (*request)(int))
    : m_host(std::move(host)), m_port(port), m_sources(std::move(sources)), m_inFlight(inFlight),
      m_request(request), m_thread([this] { Run(); }) {}

RequestsInFlight::~RequestsInFlight() {
    m_stop = true;
    m_thread.join();
}

void RequestsInFlight::Run() {
    std::vector<pollfd> slots(static_cast<std::size_t>(m_inFlight), pollfd{-1, 0, 0});
    std::vector<bool> sent(slots.size(), false);
    while (!m_stop) {
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (slots[i].fd < 0) {
                slots[i].fd = ConnectFrom(m_sources[i % m_sources.size()], m_host, m_port, 0);
                slots[i].events = POLLOUT;
                sent[i] = false;
            }
        }
        if (poll(slots.data(), slots.size(), 50) <= 0)
            continue;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (slots[i].fd < 0 || slots[i].revents == 0)
                continue;
            if (!sent[i] && (slots[i].revents & POLLOUT) != 0) {
                const std::string request = m_request(m_sent++);
                send(slots[i].fd, request.data(), request.size(), MSG_NOSIGNAL);
                sent[i] = true;
                slots[i].events = POLLIN;
            } else {
                // An answer (or a hang-up): this one is done, the next takes its place.
                close(slots[i].fd);
                slots[i].fd = -1;
            }
        }
    }
    for (const pollfd& slot : slots)
        if (slot.fd >= 0)
            close(slot.fd);
}

} // namespace pinpost::bench
