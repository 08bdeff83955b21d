#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace pinpost::testsupport {

struct RawOptions {
    std::chrono::milliseconds timeout{10'000};
    // A slow client: after `pauseAfter` bytes of the request the sender waits up to `pause`,
    // sending nothing more if the server answers or hangs up meanwhile.
    std::size_t pauseAfter = std::string_view::npos;
    std::chrono::milliseconds pause{0};
    // Shut down the sending side once the request is out.
    bool finishSending = false;
    // After the response, keep reading until the server closes (or the time-out).
    bool readToClose = false;
};

struct RawAnswer {
    bool connected = false;
    std::string bytes;     // the first response (or whatever arrived)
    int status = 0;        // from the status line; 0 when there is none
    std::string following; // bytes after the first response (with readToClose)
    bool peerClosed = false;
};

// Sends `request` as it is to host:port over TCP and reads one response: its head and the body
// its Content-Length announces, or up to the peer closing, or the time-out.
RawAnswer RawExchange(const std::string& host, int port, std::string_view request,
                      const RawOptions& options = {});

} // namespace pinpost::testsupport
