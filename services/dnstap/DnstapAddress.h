#pragma once

#include <cstdint>
#include <string>

namespace pinpost::dnstap {

// Where the dnstap input listens: a Unix socket path, or a TCP port on a loopback address.
struct DnstapAddress {
    bool isUnix = true;
    std::string path;       // unix
    std::string host;       // tcp: a numeric loopback address
    std::uint16_t port = 0; // tcp; 0 takes any free port
};

// "unix:PATH" or "tcp:HOST:PORT" ("tcp:[::1]:PORT" for IPv6). Throws pinpost::Exception naming
// the expected forms, or saying that the host is not a loopback address: dnstap carries every
// name the network asks for, and the input takes it from anyone who can connect.
DnstapAddress ParseDnstapAddress(const std::string& text);

// "unix:PATH" or "tcp:HOST:PORT", as ParseDnstapAddress reads it.
std::string FormatDnstapAddress(const DnstapAddress& address);

// A listening socket at `address`: a Unix socket file is made afresh (one left over by an
// earlier run is replaced) with mode 0660, so that the resolver's group may connect; a TCP
// port of 0 is replaced in `address` by the port taken. Throws pinpost::Exception naming the
// address and the system's reason.
int ListenForDnstap(DnstapAddress& address);

} // namespace pinpost::dnstap
