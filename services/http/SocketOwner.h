#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/types.h>

namespace pinpost::http {

// Which user owns a TCP socket on this machine, from the kernel's socket tables
// (/proc/net/tcp and /proc/net/tcp6): a loopback client's connection and a listening socket both
// have a line there with the owner's uid. Peer credentials (SO_PEERCRED) exist only for Unix
// sockets, and the services are reached over TCP.

// The uid on the line of `table` (the text of /proc/net/tcp or tcp6) whose local address is
// `local` and remote address `remote`; for a listening socket `remote` is the unspecified
// address and port 0, and the line's state is LISTEN. Pure, so that it can be tested on any text.
std::optional<uid_t> FindSocketOwner(std::string_view table, const sockaddr_storage& local,
                                     const sockaddr_storage& remote, bool listening);

// The owner of the other end of the accepted connection `fd`, when that end is on this
// machine; nothing when the kernel's tables do not show it (a peer on another machine).
std::optional<uid_t> ConnectionPeerOwner(int fd);

// The owner of the socket listening on `host` (an address literal) and `port`, if any.
std::optional<uid_t> ListenerOwner(const std::string& host, int port);

// "user NAME (uid N)", or "uid N" for a uid without a name.
std::string DescribeUser(uid_t uid);

} // namespace pinpost::http
