#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstrm.h>
#include <vector>

namespace pinpost::dnstap {

// Why a connection's byte stream ended.
enum class StreamEnding {
    None,      // still open
    Closed,    // the peer closed between frames
    Cut,       // the peer closed inside a frame
    Stalled,   // a frame, or the handshake, did not arrive in time
    Oversized, // a data frame announced more than the largest allowed
    Stopped,   // the input is stopping
    Failed,    // the socket failed
};

// One accepted connection as a byte stream for libfstrm's reader (an fstrm_rdwr that reads and
// writes, so the reader performs the bidirectional handshake). It keeps the connection's bounds
// by following the Frame Streams framing of the bytes it hands over: the handshake, and every
// frame once its first byte is read, must arrive within `frameTime`; between frames a resolver
// with nothing to say may stay silent as long as it likes; a data frame longer than `largestFrame`
// ends the stream as soon as its length is read. `stopFd` becoming readable ends any wait.
class FrameStreamSocket {
public:
    FrameStreamSocket(int socket, int stopFd, std::chrono::milliseconds frameTime,
                      std::size_t largestFrame);

    // A new fstrm_rdwr reading and writing through this object, which must outlive it.
    fstrm_rdwr* MakeRdwr();
    // The handshake is over: from now on the silence between frames is unbounded.
    void HandshakeDone() { m_handshakeDone = true; }
    StreamEnding Ending() const { return m_ending; }

    fstrm_res Read(void* data, std::size_t count);
    fstrm_res Write(const struct iovec* parts, int count);

private:
    using Clock = std::chrono::steady_clock;

    // Follows the framing of the bytes handed over; false when a frame is oversized.
    bool Follow(const std::uint8_t* bytes, std::size_t count);
    bool AtBoundary() const { return m_field == Field::Length && m_lengthBytes == 0; }
    // Waits for the socket to become readable (or writable) within the current bound.
    bool Wait(short events, bool unbounded);

    enum class Field { Length, ControlLength, Body };

    int m_socket;
    int m_stopFd;
    std::chrono::milliseconds m_frameTime;
    std::size_t m_largestFrame;
    Clock::time_point m_connectedAt = Clock::now();
    Clock::time_point m_frameStart;
    bool m_handshakeDone = false;
    StreamEnding m_ending = StreamEnding::None;

    std::vector<std::uint8_t> m_buffer;
    std::size_t m_start = 0; // first byte not handed over yet
    std::size_t m_end = 0;   // end of the bytes received

    Field m_field = Field::Length;
    std::uint32_t m_length = 0;
    int m_lengthBytes = 0;
    std::size_t m_bodyLeft = 0;
};

} // namespace pinpost::dnstap
