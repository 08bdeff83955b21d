/*
 * Runs three HTTP services, each a BufferedServer that turns a request into a page and a
 * ConnectionLoop that feeds it from a socket. Bind builds the servers and opens the sockets, Start
 * hands each socket to a loop, and Stop ends the loops and closes sockets not yet handed over.
 * m_servers and m_listeners run in parallel, in the order name, location, reverse, and Start pairs
 * them by index. The loops refer to the servers by plain pointer, so they must end before the
 * servers go.
 */
#include "ServiceHost.h"

#include "BufferedServer.h"
#include "ConnectionLoop.h"
#include "Exception.h"
#include "Ipv4Address.h"
#include "ListeningSocket.h"
#include "RequestScreen.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <httplib.h>
#include <unistd.h>

namespace pinpost::services {

namespace {

constexpr const char* kHtml = "text/html; charset=UTF-8";
constexpr const char* kAddressPath = "/hostname-ip";
constexpr const char* kLocationPath = "/lookups/iplocation.asp";
constexpr std::string_view kReversePrefix = "/reverse_ip/";
constexpr const char* kField = "DOMAINNAME";

using httplib::Request;
using httplib::Response;
using HandlerResponse = httplib::Server::HandlerResponse;

// The phrase goes into the body of the error page. A status not listed still gets a page, with the
// word Error.
const char* ReasonPhrase(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Range Not Satisfiable";
    case 500:
        return "Internal Server Error";
    default:
        return "Error";
    }
}

// The close header tells the client not to reuse the connection, since a request can be refused
// before its body has been read.
void Refuse(Response& res, int status) {
    res.status = status;
    res.set_header("Connection", "close");
    res.set_content(ErrorPage(status, ReasonPhrase(status)), kHtml);
}

// A listener with the settings every one shares: bounds, error pages, and (set by the caller)
// the screen that runs before any body is read.
std::unique_ptr<BufferedServer> MakeServer(const ServerLimits& limits) {
    auto made = std::make_unique<BufferedServer>();
    httplib::Server& server = *made;
    server.set_payload_max_length(limits.maxBody);
    // Only for the Keep-Alive response header; the connection loop enforces them.
    server.set_keep_alive_timeout(limits.keepAliveSeconds);
    server.set_keep_alive_max_count(limits.keepAliveRequests);
    server.set_error_handler(
        httplib::Server::HandlerWithResponse([](const Request&, Response& res) {
            // A body already present is kept. Otherwise the message about the missing DOMAINNAME
            // field would be replaced by the plain Bad Request page.
            if (res.body.empty()) {
                res.set_content(ErrorPage(res.status, ReasonPhrase(res.status)), kHtml);
            }
            return HandlerResponse::Handled;
        }));
    // Without this the library would put the exception's text in a response header.
    server.set_exception_handler(
        [](const Request&, Response& res, std::exception_ptr) { Refuse(res, 500); });
    return made;
}

// The pre-routing step of a listener: the screen every request passes before its body is read,
// then `route` for GET and HEAD requests (it returns false for a path it does not serve). The GET
// services route here, with a plain path test, rather than through the library's std::regex
// routes, whose matching recurses once per character of the path.
using GetRoute = std::function<bool(const Request&, Response&)>;
httplib::Server::HandlerWithResponse ScreenThen(std::size_t maxBody, GetRoute route) {
    return [maxBody, route = std::move(route)](const Request& req, Response& res) {
        // Zero lets the request through; any other value is the status it is refused with.
        if (const int status = ScreenRequest(req.method, req.headers, maxBody)) {
            Refuse(res, status);
            return HandlerResponse::Handled;
        }
        // An empty route is allowed and simply skipped. POST is left to the library because its
        // handlers run after the body has been read, which has not happened yet at this point.
        if (route && req.method != "POST" && route(req, res)) {
            return HandlerResponse::Handled;
        }
        // The library's own routing takes over from here. For a GET that no route claimed it finds
        // no handler, and the answer is 404.
        return HandlerResponse::Unhandled;
    };
}

} // namespace

ServiceHost::ServiceHost(std::shared_ptr<const LookupBackend> backend, ServerLimits limits)
    : m_backend(std::move(backend)), m_limits(limits) {}

ServiceHost::~ServiceHost() {
    Stop();
}

void ServiceHost::Bind(const Endpoint& nameToAddress, const Endpoint& location,
                       const Endpoint& reverseIp) {
    const std::size_t maxBody = m_limits.maxBody;
    // The handlers capture this shared pointer by value, so the backend lives as long as any
    // server that uses it, and no handler depends on the ServiceHost itself.
    const auto backend = m_backend;

    auto names = MakeServer(m_limits);
    // This service has no GET route; its single path is a POST handler registered with the
    // library.
    names->set_pre_routing_handler(ScreenThen(maxBody, nullptr));
    names->Post(kAddressPath, [backend](const Request& req, Response& res) {
        std::string target;
        // A multipart form puts the field among the files and a URL-encoded one among the
        // parameters. When both are present the multipart value wins.
        if (req.has_file(kField)) {
            target = req.get_file_value(kField).content;
        } else if (req.has_param(kField)) {
            target = req.get_param_value(kField);
        } else {
            res.status = 400;
            res.set_content(ErrorPage(400, "The form has no DOMAINNAME field"), kHtml);
            return;
        }
        res.set_content(AddressPage(target, backend->AddressOf(target)), kHtml);
    });

    auto locations = MakeServer(m_limits);
    locations->set_pre_routing_handler(
        ScreenThen(maxBody, [backend](const Request& req, Response& res) {
            if (req.path != kLocationPath) {
                return false;
            }
            // A missing parameter gives an empty string, so the request still gets a page instead
            // of an error status.
            const std::string address = req.get_param_value("ipaddress");
            res.set_content(LocationPage(address, backend->LocationOf(address)), kHtml);
            return true;
        }));

    auto reverse = MakeServer(m_limits);
    reverse->set_pre_routing_handler(
        ScreenThen(maxBody, [backend](const Request& req, Response& res) {
            if (!std::string_view(req.path).starts_with(kReversePrefix)) {
                return false;
            }
            const std::string address = req.path.substr(kReversePrefix.size());
            res.set_content(ReverseIpPage(address, backend->HostNamesOf(address)), kHtml);
            return true;
        }));

    // Stop comes before the servers are cleared because running loops still call into them. It
    // also closes sockets left from an earlier Bind, so the same ports can be asked for again.
    Stop();
    m_servers.clear();
    m_bound.clear();
    // The order must match the endpoints in wanted below, or a service would answer on another
    // one's address.
    m_servers.push_back(std::move(names));
    m_servers.push_back(std::move(locations));
    m_servers.push_back(std::move(reverse));
    const Endpoint wanted[] = {nameToAddress, location, reverseIp};
    for (const Endpoint& endpoint : wanted) {
        // The copy receives the port actually bound, while endpoint keeps the one asked for, which
        // the error message names.
        Endpoint bound = endpoint;
        const int listener = ListenOn(endpoint.host, endpoint.port, bound.port);
        if (listener < 0) {
            // Saved at once, because building the message can change errno.
            const int error = errno;
            throw Exception("cannot listen on " + FormatEndpoint(endpoint) +
                            (error != 0 ? std::string(": ") + std::strerror(error) : ""));
        }
        // Each socket is recorded as soon as it is open. If a later endpoint fails and Bind
        // throws, Stop or the destructor closes those already listed.
        m_listeners.push_back(listener);
        m_bound.push_back(bound);
    }
}

void ServiceHost::Start() {
    std::signal(SIGPIPE, SIG_IGN);
    // One set of bounds is given to every loop and applies to each separately: with the default of
    // 16 threads per service, three loops have 48 workers in all.
    LoopBounds bounds;
    bounds.maxHead = m_limits.maxHead;
    bounds.maxBody = m_limits.maxBody;
    bounds.requestTimeout = std::chrono::seconds(m_limits.readTimeoutSeconds);
    bounds.idleTimeout = std::chrono::seconds(m_limits.keepAliveSeconds);
    bounds.writeTimeout = std::chrono::seconds(m_limits.writeTimeoutSeconds);
    bounds.keepAliveRequests = m_limits.keepAliveRequests;
    bounds.maxConnections = m_limits.maxConnections;
    bounds.maxConnectionsPerAddress = m_limits.maxConnectionsPerAddress;
    bounds.maxBufferedBytes = m_limits.maxBufferedBytes;
    bounds.workers = m_limits.threadsPerService;
    for (std::size_t i = 0; i < m_listeners.size(); ++i) {
        // The callback keeps this plain pointer. The server object stays in place on the heap even
        // if the vector holding its owner moves.
        BufferedServer* server = m_servers[i].get();
        m_loops.push_back(std::make_unique<ConnectionLoop>(
            m_listeners[i], bounds,
            [server](std::string_view request, const Peer& peer, bool last) {
                return server->AnswerRequest(request, peer, last);
            }));
        m_loops.back()->Start();
    }
    // The loops have the sockets now. Left in the list, Stop would close the descriptors a second
    // time, perhaps after the system had given the numbers to something else. A second Start also
    // finds nothing to serve until Bind runs again.
    m_listeners.clear();
}

// Can be called repeatedly and before Start, since both lists are emptied on the way; the
// destructor and Bind rely on this.
void ServiceHost::Stop() {
    for (auto& loop : m_loops) {
        loop->Stop();
    }
    m_loops.clear();
    for (const int listener : m_listeners) {
        close(listener);
    }
    m_listeners.clear();
}

Endpoint ParseEndpoint(const std::string& text) {
    // The last colon separates the port, because an IPv6 host has colons of its own: [::1]:8080
    // splits into [::1] and 8080.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
        throw Exception("\"" + text + "\" is not HOST:PORT");
    }
    std::string host = text.substr(0, colon);
    // Brackets are dropped here and put back by FormatEndpoint, so Endpoint.host holds the bare
    // address.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    const std::string port = text.substr(colon + 1);
    // The order matters: with at most five characters, all digits, std::stoi can neither fail nor
    // overflow. 65536 gets as far as the last test and is refused there.
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(port) > 65535) {
        throw Exception("\"" + text + "\" has no port from 0 to 65535");
    }
    return {host, std::stoi(port)};
}

std::string FormatEndpoint(const Endpoint& endpoint) {
    const bool ipv6 = endpoint.host.find(':') != std::string::npos;
    return (ipv6 ? "[" + endpoint.host + "]" : endpoint.host) + ":" + std::to_string(endpoint.port);
}

bool IsLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "::1") {
        return true;
    }
    const auto address = ParseIpv4(host);
    return address && (ntohl(address->s_addr) >> 24) == 127;
}

} // namespace pinpost::services
