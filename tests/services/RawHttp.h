#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace pinpost::services::testing {

// Sends `request` as it is to host:port over TCP and reads the answer: up to the end of one
// response (its head and Content-Length body), the peer closing, or the deadline. `pauseAfter`
// bytes into the request the sender waits up to `pause` (a slow client), sending nothing more
// if the server answers or hangs up meanwhile. With `finishSending` the sender shuts down its
// side of the connection once the request is out.
struct RawAnswer {
    bool connected = false;
    std::string bytes;
    int status = 0; // from the status line; 0 when there is none
};
RawAnswer RawExchange(const std::string& host, int port, std::string_view request,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10),
                      std::size_t pauseAfter = std::string_view::npos,
                      std::chrono::milliseconds pause = std::chrono::milliseconds(0),
                      bool finishSending = false);

} // namespace pinpost::services::testing
