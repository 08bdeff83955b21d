/*
 * Runs the three services, one site, one listening socket and one connection loop for each. Bind
 * makes the sites and sockets, Start gives each socket to a loop that passes requests to its site,
 * and Stop ends the loops and closes sockets not handed over. Sites, listeners and bound endpoints
 * correspond by index, so their order must stay the same.
 */
#include "ServiceHost.h"

#include "ConnectionLoop.h"
#include "Exception.h"
#include "ListeningSocket.h"
#include "ServiceRoutes.h"
#include "Site.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace pinpost::answers {

ServiceHost::ServiceHost(std::shared_ptr<const LookupBackend> backend, http::ServerLimits limits,
                         std::vector<std::string> serverNames)
    : m_backend(std::move(backend)), m_limits(limits), m_serverNames(std::move(serverNames)) {}

ServiceHost::~ServiceHost() {
    Stop();
}

void ServiceHost::Bind(const http::Endpoint& nameToAddress, const http::Endpoint& location,
                       const http::Endpoint& reverseIp) {
    // The loops hold plain pointers to the sites, so they must be stopped before the sites are
    // cleared.
    Stop();
    m_sites.clear();
    m_bound.clear();
    m_sites.push_back(NameService(m_backend, m_limits));
    m_sites.push_back(LocationService(m_backend, m_limits));
    m_sites.push_back(ReverseService(m_backend, m_limits));
    const http::Endpoint wanted[] = {nameToAddress, location, reverseIp};
    for (const http::Endpoint& endpoint : wanted) {
        http::Endpoint bound = endpoint;
        const int listener = http::ListenOn(endpoint.host, endpoint.port, bound.port);
        if (listener < 0) {
            // Saved at once, since building the message could change errno.
            const int error = errno;
            throw Exception("cannot listen on " + http::FormatEndpoint(endpoint) +
                            (error != 0 ? std::string(": ") + std::strerror(error) : ""));
        }
        // Recorded straight away: if a later endpoint fails, Stop still closes the sockets opened
        // before it.
        m_listeners.push_back(listener);
        // m_bound.size() is the index of the current service: 1 while the location socket is
        // bound, as only the name service is in the list by then.
        m_sites[m_bound.size()]->AllowHosts(
            http::AllowedHosts(bound.host, static_cast<std::uint16_t>(bound.port), m_serverNames));
        m_bound.push_back(bound);
    }
}

void ServiceHost::Start() {
    std::signal(SIGPIPE, SIG_IGN);
    for (std::size_t i = 0; i < m_listeners.size(); ++i) {
        http::Site* site = m_sites[i].get();
        m_loops.push_back(std::make_unique<http::ConnectionLoop>(
            m_listeners[i], m_limits,
            [site](std::string_view request, const http::Peer& peer, bool last) {
                return site->AnswerRequest(request, peer, last);
            }));
        m_loops.back()->Start();
    }
    // The descriptors are now with the loops; left here, Stop would close them a second time. A
    // further Start without Bind finds none and adds no loop.
    m_listeners.clear();
}

// Can be called repeatedly, since both lists are left empty. m_bound keeps its endpoints until the
// next Bind.
void ServiceHost::Stop() {
    for (auto& loop : m_loops)
        loop->Stop();
    m_loops.clear();
    for (const int listener : m_listeners)
        close(listener);
    m_listeners.clear();
}

} // namespace pinpost::answers
