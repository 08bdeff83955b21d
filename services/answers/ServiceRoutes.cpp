#include "ServiceRoutes.h"

#include "BufferedServer.h"
#include "Pages.h"
#include "RequestScreen.h"

#include <functional>
#include <httplib.h>
#include <string_view>

namespace pinpost::answers {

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
std::unique_ptr<http::BufferedServer> MakeServer(const http::ServerLimits& limits) {
    auto made = std::make_unique<http::BufferedServer>();
    httplib::Server& server = *made;
    server.set_payload_max_length(limits.maxBody);
    // Only for the Keep-Alive response header; the connection loop enforces them.
    server.set_keep_alive_timeout(limits.keepAliveSeconds);
    server.set_keep_alive_max_count(limits.keepAliveRequests);
    server.set_error_handler(
        httplib::Server::HandlerWithResponse([](const Request&, Response& res) {
            if (res.body.empty())
                res.set_content(ErrorPage(res.status, ReasonPhrase(res.status)), kHtml);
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
        if (const int status = http::ScreenRequest(req.method, req.headers, maxBody)) {
            Refuse(res, status);
            return HandlerResponse::Handled;
        }
        if (route && req.method != "POST" && route(req, res))
            return HandlerResponse::Handled;
        return HandlerResponse::Unhandled;
    };
}

} // namespace

std::unique_ptr<http::BufferedServer> NameService(std::shared_ptr<const LookupBackend> backend,
                                                  const http::ServerLimits& limits) {
    auto names = MakeServer(limits);
    names->set_pre_routing_handler(ScreenThen(limits.maxBody, nullptr));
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
    return names;
}

std::unique_ptr<http::BufferedServer> LocationService(std::shared_ptr<const LookupBackend> backend,
                                                      const http::ServerLimits& limits) {
    auto locations = MakeServer(limits);
    locations->set_pre_routing_handler(
        ScreenThen(limits.maxBody, [backend](const Request& req, Response& res) {
            if (req.path != kLocationPath)
                return false;
            const std::string address = req.get_param_value("ipaddress");
            res.set_content(LocationPage(address, backend->LocationOf(address)), kHtml);
            return true;
        }));
    return locations;
}

std::unique_ptr<http::BufferedServer> ReverseService(std::shared_ptr<const LookupBackend> backend,
                                                     const http::ServerLimits& limits) {
    auto reverse = MakeServer(limits);
    reverse->set_pre_routing_handler(
        ScreenThen(limits.maxBody, [backend](const Request& req, Response& res) {
            if (!std::string_view(req.path).starts_with(kReversePrefix))
                return false;
            const std::string address = req.path.substr(kReversePrefix.size());
            const HostNames found = backend->HostNamesOf(address);
            res.set_content(ReverseIpPage(address, found.names, found.more), kHtml);
            return true;
        }));
    return reverse;
}

} // namespace pinpost::answers
