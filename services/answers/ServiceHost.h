#pragma once

#include "Endpoint.h"
#include "LookupBackend.h"
#include "ServerLimits.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace pinpost::http {
class ConnectionLoop;
class Site;
} // namespace pinpost::http

namespace pinpost::answers {

// The three services (ServiceRoutes.h), each an HTTP server on its own listening address, each
// serving no files.
class ServiceHost {
public:
    // The services answer to requests whose "Host" is their listening address, "localhost" or
    // one of `serverNames` (http::AllowedHosts).
    ServiceHost(std::shared_ptr<const LookupBackend> backend, http::ServerLimits limits = {},
                std::vector<std::string> serverNames = {});
    ~ServiceHost();
    ServiceHost(const ServiceHost&) = delete;
    ServiceHost& operator=(const ServiceHost&) = delete;

    // Binds the three listening sockets, in the order name, location, reverse. Throws
    // pinpost::Exception naming the endpoint that cannot be bound.
    void Bind(const http::Endpoint& nameToAddress, const http::Endpoint& location,
              const http::Endpoint& reverseIp);

    // The endpoints as bound, ports filled in (valid after Bind).
    const std::vector<http::Endpoint>& Bound() const { return m_bound; }

    // Starts serving on threads of its own and returns at once; the sockets listen from Bind on,
    // so a client that connects early waits in the backlog. SIGPIPE is ignored process-wide
    // from here on, so a client that goes away mid-answer cannot end the process.
    void Start();

    // Stops accepting, lets the requests under way finish, and joins the threads.
    void Stop();

private:
    std::shared_ptr<const LookupBackend> m_backend;
    http::ServerLimits m_limits;
    std::vector<std::string> m_serverNames;
    std::vector<std::unique_ptr<http::Site>> m_sites;
    std::vector<int> m_listeners; // bound, not yet handed to a loop
    std::vector<http::Endpoint> m_bound;
    std::vector<std::unique_ptr<http::ConnectionLoop>> m_loops;
};

} // namespace pinpost::answers
