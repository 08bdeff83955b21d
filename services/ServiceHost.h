#pragma once

#include "LookupBackend.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace pinpost::services {

class BufferedServer;
class ConnectionLoop;

struct Endpoint {
    std::string host;
    int port = 0; // 0: any free port, chosen when binding
};

// Bounds on what one client can hold of a listener.
struct ServerLimits {
    std::size_t maxBody = 16 * 1024; // a name-to-address form is about a hundred bytes
    std::size_t maxHead = 64 * 1024; // request line and header lines together
    int readTimeoutSeconds = 5;      // a request's head and body, from its first byte to its last
    int writeTimeoutSeconds = 5;
    int keepAliveSeconds = 2; // idle time of a connection with no request under way
    std::size_t keepAliveRequests = 100;
    std::size_t threadsPerService = 16; // requests answered at once; connections wait unheld
    // Connections a service holds at once, and of them from one client address. Past either,
    // the longest idle connection is closed to make room, else the new one is refused (503).
    std::size_t maxConnections = 4096;
    std::size_t maxConnectionsPerAddress = 2048;
    // Bytes of unanswered requests a service holds over all its connections; past it the
    // connection holding most of an unfinished request is closed.
    std::size_t maxBufferedBytes = 32 * 1024 * 1024;
};

// The three services, each an HTTP server on its own listening address:
//   name-to-address: POST /hostname-ip, multipart (or URL-encoded) field "DOMAINNAME"
//   location:        GET  /lookups/iplocation.asp?ipaddress=A
//   reverse-IP:      GET  /reverse_ip/A
// Each answers only its own path (404 for anything else) with a UTF-8 page, and serves no files.
class ServiceHost {
public:
    ServiceHost(std::shared_ptr<const LookupBackend> backend, ServerLimits limits = {});
    ~ServiceHost();
    ServiceHost(const ServiceHost&) = delete;
    ServiceHost& operator=(const ServiceHost&) = delete;

    // Binds the three listening sockets, in the order name, location, reverse. Throws
    // pinpost::Exception naming the endpoint that cannot be bound.
    void Bind(const Endpoint& nameToAddress, const Endpoint& location, const Endpoint& reverseIp);

    // The endpoints as bound, ports filled in (valid after Bind).
    const std::vector<Endpoint>& Bound() const { return m_bound; }

    // Starts serving on threads of its own and returns at once; the sockets listen from Bind on,
    // so a client that connects early waits in the backlog. SIGPIPE is ignored process-wide
    // from here on, so a client that goes away mid-answer cannot end the process.
    void Start();

    // Stops accepting, lets the requests under way finish, and joins the threads.
    void Stop();

private:
    std::shared_ptr<const LookupBackend> m_backend;
    ServerLimits m_limits;
    std::vector<std::unique_ptr<BufferedServer>> m_servers;
    std::vector<int> m_listeners; // bound, not yet handed to a loop
    std::vector<Endpoint> m_bound;
    std::vector<std::unique_ptr<ConnectionLoop>> m_loops;
};

// "host:port" and back; the port must be 0 to 65535.
Endpoint ParseEndpoint(const std::string& text);
std::string FormatEndpoint(const Endpoint& endpoint);

// True when `host` names only this machine: an IPv4 literal in 127.0.0.0/8, "::1" or
// "localhost".
bool IsLoopbackHost(const std::string& host);

} // namespace pinpost::services
