#include "NextRequestReader.h"

#include "RequestFraming.h"

#include <array>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace pinpost::http {

namespace {

// Without a descriptor to say so, how long one wait for the socket lasts before the worker
// looks again whether another job waits for it: a job is never kept waiting much longer.
constexpr auto kLookAgain = std::chrono::microseconds(50);

} // namespace

NextRequestReader::NextRequestReader(int fd, std::size_t maxHead, std::size_t maxBody,
                                     std::string received, int giveWayFd)
    : m_fd(fd), m_giveWayFd(giveWayFd), m_maxHead(maxHead), m_maxBody(maxBody),
      m_in(std::move(received)) {
    if (!m_in.empty())
        m_since = Clock::now();
}

std::optional<std::string> NextRequestReader::Next(Clock::time_point until,
                                                   const std::function<bool()>& giveWay) {
    for (;;) {
        if (giveWay())
            return std::nullopt;
        // All that has arrived is read before a request is taken, so that a client that has
        // finished sending goes back to the loop, which answers it only if it is still there.
        ReadWhatHasArrived();
        if (m_peerDone || m_failed)
            return std::nullopt;
        if (auto request = TakeWhole())
            return request;
        if (m_overlong || m_in.size() >= m_maxHead + m_maxBody || !Wait(until))
            return std::nullopt;
    }
}

// Reads until the socket has nothing more, the client has finished sending, the connection
// fails or one request's bounds are held.
void NextRequestReader::ReadWhatHasArrived() {
    const std::size_t cap = m_maxHead + m_maxBody;
    std::array<char, 16 * 1024> chunk; // not cleared: only what recv fills is read
    while (m_in.size() < cap && !m_peerDone && !m_failed) {
        const ssize_t got =
            recv(m_fd, chunk.data(), std::min(chunk.size(), cap - m_in.size()), MSG_DONTWAIT);
        if (got > 0) {
            if (m_in.empty())
                m_since = Clock::now();
            m_in.append(chunk.data(), static_cast<std::size_t>(got));
        } else if (got == 0) {
            m_peerDone = true;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return;
        } else if (errno != EINTR) {
            m_failed = true;
        }
    }
}

// The first whole request of what was read, taken off it.
std::optional<std::string> NextRequestReader::TakeWhole() {
    if (m_in.empty())
        return std::nullopt;
    const RequestFrame frame = FrameRequest(m_in, m_maxHead, m_maxBody);
    if (frame.kind == RequestFrame::Kind::Overlong)
        m_overlong = true; // the loop refuses it
    if (frame.kind != RequestFrame::Kind::Complete)
        return std::nullopt;
    std::string request = RequestToServe(m_in, frame);
    m_in.erase(0, frame.length);
    if (m_in.empty())
        m_since.reset();
    return request;
}

// Waits a moment for the socket to have something; false once `until` has passed.
bool NextRequestReader::Wait(Clock::time_point until) const {
    const auto left = until - Clock::now();
    if (left <= Clock::duration::zero())
        return false;
    const auto slice = std::chrono::duration_cast<std::chrono::nanoseconds>(
        m_giveWayFd >= 0 ? left : std::min<Clock::duration>(left, kLookAgain));
    const timespec timeout{static_cast<time_t>(slice.count() / 1'000'000'000),
                           static_cast<long>(slice.count() % 1'000'000'000)};
    pollfd states[2] = {{m_fd, POLLIN, 0}, {m_giveWayFd, POLLIN, 0}};
    ppoll(states, m_giveWayFd >= 0 ? 2 : 1, &timeout, nullptr);
    return true;
}

std::string NextRequestReader::TakeReceived() {
    std::string received = std::move(m_in);
    m_in = std::string();
    return received;
}

} // namespace pinpost::http
