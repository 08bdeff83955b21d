#pragma once

#include <chrono>
#include <cstddef>
#include <httplib.h>

namespace pinpost::services {

// An httplib::Server whose connections are read through a stream that caps what one request
// may send. cpp-httplib 0.11 bounds each header line but not their number, so a client could
// otherwise grow a request's head without end. Here a request that sends more than
// `maxRequestBytes` (head and body together) fails: the library answers 400 and the connection
// closes. A connection also closes after any answer of status 400 or above, so that what follows
// a refused request is never read as further requests. The stream answers a client that has
// finished sending (shut down its side), and never raises SIGPIPE. Request parsing, routing and
// responses stay the library's.
class BoundedServer : public httplib::Server {
public:
    struct Bounds {
        std::size_t maxRequestBytes = 64 * 1024;
        std::chrono::milliseconds readTimeout{5000};
        std::chrono::milliseconds writeTimeout{5000};
        std::chrono::milliseconds keepAliveTimeout{2000};
        std::size_t keepAliveRequests = 20;
    };

    explicit BoundedServer(Bounds bounds) : m_bounds(bounds) {}

private:
    bool process_and_close_socket(socket_t sock) override;

    Bounds m_bounds;
};

} // namespace pinpost::services
