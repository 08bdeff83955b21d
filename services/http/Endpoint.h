#pragma once

#include <string>

namespace pinpost::http {

// Where a service listens.
struct Endpoint {
    std::string host;
    int port = 0; // 0: any free port, chosen when binding
};

// "host:port" and back; the port must be 0 to 65535.
Endpoint ParseEndpoint(const std::string& text);
std::string FormatEndpoint(const Endpoint& endpoint);

// True when `host` names only this machine: an IPv4 literal in 127.0.0.0/8, "::1" or
// "localhost".
bool IsLoopbackHost(const std::string& host);

} // namespace pinpost::http
