#pragma once

#include <string>

namespace pinpost::http {

// A TCP socket listening on host:port (port 0: any free port), with the longest queue of
// waiting connects the system allows, so that a burst of connects waits rather than fails.
// Returns the socket and sets `boundPort`, or returns -1 with errno set.
int ListenOn(const std::string& host, int port, int& boundPort);

} // namespace pinpost::http
