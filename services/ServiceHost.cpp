#include "ServiceHost.h"

#include "BoundedServer.h"
#include "Exception.h"
#include "Ipv4Address.h"
#include "RequestScreen.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <httplib.h>
#include <sys/socket.h>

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

void Refuse(Response& res, int status) {
    res.status = status;
    res.set_header("Connection", "close");
    res.set_content(ErrorPage(status, ReasonPhrase(status)), kHtml);
}

// A listener with the settings every one shares: bounds, error pages, and (set by the caller)
// the screen that runs before any body is read.
std::unique_ptr<httplib::Server> MakeServer(const ServerLimits& limits) {
    BoundedServer::Bounds bounds;
    bounds.maxRequestBytes = limits.maxHead + limits.maxBody;
    bounds.readTimeout = std::chrono::seconds(limits.readTimeoutSeconds);
    bounds.writeTimeout = std::chrono::seconds(limits.writeTimeoutSeconds);
    bounds.keepAliveTimeout = std::chrono::seconds(limits.keepAliveSeconds);
    bounds.keepAliveRequests = limits.keepAliveRequests;
    auto made = std::make_unique<BoundedServer>(bounds);
    httplib::Server& server = *made;

    const std::size_t threads = limits.threadsPerService;
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server.set_payload_max_length(limits.maxBody);
    // The library's default options add SO_REUSEPORT, which would let a second pinpostd, or any
    // program of the same user, bind the same address and take a share of the connections.
    server.set_socket_options([](socket_t sock) {
        const int on = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });
    // Only for the Keep-Alive response header; BoundedServer enforces them.
    server.set_keep_alive_timeout(limits.keepAliveSeconds);
    server.set_keep_alive_max_count(limits.keepAliveRequests);
    server.set_error_handler(
        httplib::Server::HandlerWithResponse([](const Request&, Response& res) {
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
        if (const int status = ScreenRequest(req.method, req.headers, maxBody)) {
            Refuse(res, status);
            return HandlerResponse::Handled;
        }
        if (route && req.method != "POST" && route(req, res)) {
            return HandlerResponse::Handled;
        }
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
    const auto backend = m_backend;

    auto names = MakeServer(m_limits);
    names->set_pre_routing_handler(ScreenThen(maxBody, nullptr));
    names->Post(kAddressPath, [backend](const Request& req, Response& res) {
        std::string target;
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

    m_servers.clear();
    m_bound.clear();
    m_servers.push_back(std::move(names));
    m_servers.push_back(std::move(locations));
    m_servers.push_back(std::move(reverse));
    const Endpoint wanted[] = {nameToAddress, location, reverseIp};
    for (std::size_t i = 0; i < m_servers.size(); ++i) {
        Endpoint bound = wanted[i];
        errno = 0;
        if (bound.port == 0) {
            bound.port = m_servers[i]->bind_to_any_port(bound.host);
            if (bound.port < 0) {
                bound.port = 0;
            }
        } else if (!m_servers[i]->bind_to_port(bound.host, bound.port)) {
            bound.port = 0;
        }
        if (bound.port == 0) {
            const int error = errno;
            throw Exception("cannot listen on " + FormatEndpoint(wanted[i]) +
                            (error != 0 ? std::string(": ") + std::strerror(error) : ""));
        }
        m_bound.push_back(bound);
    }
}

void ServiceHost::Start() {
    std::signal(SIGPIPE, SIG_IGN);
    for (auto& server : m_servers) {
        auto ended = std::make_shared<std::atomic<bool>>(false);
        m_threads.emplace_back([&server, ended] {
            server->listen_after_bind();
            *ended = true;
        });
        // The library's stop() does nothing to a server whose loop has not begun yet, so a
        // Stop() right after Start() would wait for ever; return only once the loop runs.
        while (!server->is_running() && !*ended) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

void ServiceHost::Stop() {
    for (auto& server : m_servers) {
        server->stop();
    }
    for (auto& thread : m_threads) {
        thread.join();
    }
    m_threads.clear();
}

Endpoint ParseEndpoint(const std::string& text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
        throw Exception("\"" + text + "\" is not HOST:PORT");
    }
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    const std::string port = text.substr(colon + 1);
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
