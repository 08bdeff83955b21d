#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pinpost::http {

// The client's address and port, as the connection loop accepted it.
struct Peer {
    std::string ip;
    int port = 0;
};

// What a connection sends back for one request.
struct Answer {
    std::string bytes;  // the whole response, head and body
    bool close = false; // the connection ends after it
};

// Answers one whole request, head and body in memory; runs on a worker thread. `last` asks for
// an answer that announces the connection closes after it.
using Responder = std::function<Answer(std::string_view request, const Peer& peer, bool last)>;

} // namespace pinpost::http
