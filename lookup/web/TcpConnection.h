#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pinpost::lookup {

// The message of an exchange that ran out of time while waiting for the peer.
inline constexpr const char* kReadTimedOut = "Read timed out.";

// One blocking-style TCP connection to an IPv4 address, with time-outs. Failures throw
// ExchangeError with the socket error set, or the time-out messages.
class TcpConnection {
public:
    TcpConnection() = default;
    ~TcpConnection();
    TcpConnection(TcpConnection&& other) noexcept;
    TcpConnection& operator=(TcpConnection&& other) noexcept;
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // Connects to an IPv4 address (host byte order). A connect that takes longer than `timeout`
    // fails with "Connect timed out.".
    static TcpConnection Open(std::uint32_t address, std::uint16_t port,
                              std::chrono::milliseconds timeout);

    bool IsOpen() const { return m_fd >= 0; }
    void Close();

    // Sends everything; never raises SIGPIPE. A peer that takes nothing for `idle` fails the
    // call with "Write timed out.", and one still taking it at `deadline` with "Read timed out.",
    // the message of an exchange that ran out of time.
    void SendAll(std::string_view bytes, std::chrono::milliseconds idle,
                 std::chrono::steady_clock::time_point deadline);

    enum class ReadResult { Data, Closed, TimedOut };
    // Waits up to `timeout` for bytes; on Data, `received` says how many.
    ReadResult Read(char* buffer, std::size_t size, std::chrono::milliseconds timeout,
                    std::size_t& received);

    // True when the connection can carry a new request: the peer has not closed it and has
    // sent nothing unasked. Does not wait.
    bool IsIdleAndOpen() const;

private:
    explicit TcpConnection(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

} // namespace pinpost::lookup
