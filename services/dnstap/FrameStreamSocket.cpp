/*
 * Supplies libfstrm's reader with the bytes of one connection and bounds how long it may wait for
 * them. Read hands out bytes from a buffer, refills it from the socket when it is empty, and
 * passes what it hands out through Follow, which keeps track of the position within the framing.
 * From that position Read decides whether Wait runs against a deadline or may last forever;
 * Write's waits always have a deadline. The reader learns only of success, stop or failure, so the
 * actual reason is kept in m_ending for the owner to ask afterwards.
 */
#include "FrameStreamSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

namespace pinpost::dnstap {

namespace {

constexpr std::size_t kReadSize = 64 * 1024;

fstrm_res ReadThrough(void* self, void* data, std::size_t count) {
    return static_cast<FrameStreamSocket*>(self)->Read(data, count);
}
fstrm_res WriteThrough(void* self, const struct iovec* parts, int count) {
    return static_cast<FrameStreamSocket*>(self)->Write(parts, count);
}
// The socket is open before the reader starts and closed by its owner after it ends.
fstrm_res Nothing(void*) {
    return fstrm_res_success;
}

} // namespace

FrameStreamSocket::FrameStreamSocket(int socket, int stopFd, std::chrono::milliseconds frameTime,
                                     std::size_t largestFrame)
    : m_socket(socket), m_stopFd(stopFd), m_frameTime(frameTime), m_largestFrame(largestFrame),
      m_buffer(kReadSize) {}

fstrm_rdwr* FrameStreamSocket::MakeRdwr() {
    // The pointer given here comes back as the first argument of each callback, which is how the
    // plain functions above reach this object.
    fstrm_rdwr* rdwr = fstrm_rdwr_init(this);
    fstrm_rdwr_set_open(rdwr, Nothing);
    fstrm_rdwr_set_close(rdwr, Nothing);
    fstrm_rdwr_set_read(rdwr, ReadThrough);
    fstrm_rdwr_set_write(rdwr, WriteThrough);
    return rdwr;
}

// The state outlives the call, because a length or body may be split over several reads. For the
// bytes 00000000 00000004 and four more, the zero length is an escape, the next length gives a
// control frame of 4 bytes, and after those the state is back at Length.
bool FrameStreamSocket::Follow(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count;) {
        if (m_field == Field::Body) {
            const std::size_t taken = std::min(m_bodyLeft, count - i);
            m_bodyLeft -= taken;
            i += taken;
            if (m_bodyLeft == 0)
                m_field = Field::Length;
            continue;
        }
        // The clock starts at the first byte of a length. After an escape the field is
        // ControlLength, which is no boundary, so the control frame shares the time its escape
        // began.
        if (AtBoundary())
            m_frameStart = Clock::now();
        // Lengths arrive with the high byte first: 00 00 01 00 builds up to 256.
        m_length = (m_length << 8) | bytes[i++];
        if (++m_lengthBytes < 4)
            continue;
        const std::uint32_t length = m_length;
        m_length = 0;
        m_lengthBytes = 0;
        if (m_field == Field::Length && length == 0) {
            m_field = Field::ControlLength; // an escape: a control frame follows
            continue;
        }
        if (m_field == Field::Length && length > m_largestFrame)
            return false;
        // A control frame's own bound is the reader's (it refuses long ones).
        m_bodyLeft = length;
        // An empty control frame goes straight back to Length; left in Body, the stream would not
        // count as being between frames until another byte came.
        m_field = length == 0 ? Field::Length : Field::Body;
    }
    return true;
}

bool FrameStreamSocket::Wait(short events, bool unbounded) {
    for (;;) {
        int timeout = -1;
        if (!unbounded) {
            // The deadline is fixed from the start of the frame or connection, so a peer sending a
            // byte at a time gains nothing by it. With a frameTime of 5000 ms and 1200 ms gone,
            // poll gets 3800.
            const auto start = m_handshakeDone ? m_frameStart : m_connectedAt;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                start + m_frameTime - Clock::now());
            if (left.count() <= 0) {
                m_ending = StreamEnding::Stalled;
                return false;
            }
            timeout = static_cast<int>(left.count());
        }
        pollfd watched[2] = {{m_socket, events, 0}, {m_stopFd, POLLIN, 0}};
        const int ready = ::poll(watched, 2, timeout);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            m_ending = StreamEnding::Failed;
            return false;
        }
        if (watched[1].revents != 0) {
            m_ending = StreamEnding::Stopped;
            return false;
        }
        if (ready > 0)
            return true;
        // Timed out: the loop's next turn finds the bound passed.
    }
}

fstrm_res FrameStreamSocket::Read(void* data, std::size_t count) {
    auto* out = static_cast<std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < count) {
        if (m_start < m_end) {
            const std::size_t taken = std::min(count - done, m_end - m_start);
            std::memcpy(out + done, m_buffer.data() + m_start, taken);
            if (!Follow(m_buffer.data() + m_start, taken)) {
                m_ending = StreamEnding::Oversized;
                return fstrm_res_failure;
            }
            m_start += taken;
            done += taken;
            continue;
        }
        // Bytes are followed as they are handed over, but the buffer is empty whenever this line
        // is reached, so the state covers everything received so far.
        if (!Wait(POLLIN, m_handshakeDone && AtBoundary()))
            return fstrm_res_failure;
        const ssize_t got = ::recv(m_socket, m_buffer.data(), m_buffer.size(), 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got < 0) {
            m_ending = StreamEnding::Failed;
            return fstrm_res_failure;
        }
        if (got == 0) {
            // A close counts as orderly only if this request has received nothing yet; with part
            // of it delivered, the reader is still left short.
            const bool between = AtBoundary() && done == 0;
            m_ending = between ? StreamEnding::Closed : StreamEnding::Cut;
            return between ? fstrm_res_stop : fstrm_res_failure;
        }
        m_start = 0;
        m_end = static_cast<std::size_t>(got);
    }
    return fstrm_res_success;
}

fstrm_res FrameStreamSocket::Write(const struct iovec* parts, int count) {
    // Control frames only (ACCEPT, FINISH): a few bytes, bounded like a frame read.
    std::vector<std::uint8_t> bytes;
    // The parts are joined into one run so that a partial send can go on from a single offset:
    // after 5 of 12 bytes, the next send starts at byte 5.
    for (int i = 0; i < count; ++i) {
        const auto* start = static_cast<const std::uint8_t*>(parts[i].iov_base);
        bytes.insert(bytes.end(), start, start + parts[i].iov_len);
    }
    // After the handshake Wait measures from m_frameStart, which still holds the time of the last
    // frame read; resetting it gives this write its full time. During the handshake the time of
    // connecting goes on counting.
    if (m_handshakeDone)
        m_frameStart = Clock::now();
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE, which by default
        // ends the process. MSG_DONTWAIT makes a full send buffer return EAGAIN, so the waiting
        // happens in Wait, where the deadline and the stop apply.
        const ssize_t wrote =
            ::send(m_socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (wrote > 0) {
            sent += static_cast<std::size_t>(wrote);
            continue;
        }
        if (wrote < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!Wait(POLLOUT, false))
                return fstrm_res_failure;
            continue;
        }
        m_ending = StreamEnding::Failed;
        return fstrm_res_failure;
    }
    return fstrm_res_success;
}

} // namespace pinpost::dnstap
