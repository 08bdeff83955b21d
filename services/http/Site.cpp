#include "Site.h"

#include "BufferedServer.h"
#include "RequestScreen.h"

#include <chrono>

namespace pinpost::http {

namespace {

using HandlerResponse = httplib::Server::HandlerResponse;

Request ToRequest(const httplib::Request& req) {
    Request request;
    request.method = req.method;
    request.path = req.path;
    request.headers.insert(req.headers.begin(), req.headers.end());
    request.params = req.params;
    for (const auto& [name, field] : req.files)
        request.formFields.emplace(name, field.content);
    request.remoteAddress = req.remote_addr;
    return request;
}

// The body is moved, not copied: an answer may be a listing of a few hundred kilobytes. As the
// library's set_content, but for the copy.
void Put(Response&& response, httplib::Response& res) {
    res.status = response.status;
    res.body = std::move(response.body);
    const auto [first, last] = res.headers.equal_range("Content-Type");
    res.headers.erase(first, last);
    res.set_header("Content-Type", response.contentType);
}

} // namespace

Site::Site(const ServerLimits& limits, ErrorPage errorPage)
    : m_server(std::make_unique<BufferedServer>()) {
    httplib::Server& server = *m_server;
    server.set_payload_max_length(limits.maxBody);
    // Only for the Keep-Alive response header; the connection loop enforces them.
    server.set_keep_alive_timeout(
        std::chrono::duration_cast<std::chrono::seconds>(limits.idleTimeout).count());
    server.set_keep_alive_max_count(limits.keepAliveRequests);
    const auto refuse = [errorPage](httplib::Response& res, int status) {
        res.set_header("Connection", "close");
        Put(errorPage(status, ReasonPhrase(status)), res);
    };
    server.set_error_handler(httplib::Server::HandlerWithResponse(
        [errorPage](const httplib::Request&, httplib::Response& res) {
            if (res.body.empty()) {
                const int status = res.status;
                Put(errorPage(status, ReasonPhrase(status)), res);
            }
            return HandlerResponse::Handled;
        }));
    // Without this the library would put the exception's text in a response header.
    server.set_exception_handler([refuse](const httplib::Request&, httplib::Response& res,
                                          std::exception_ptr) { refuse(res, 500); });
    // The screen runs before any body is read. GET requests are routed here too, with the
    // handlers' own path tests rather than through the library's std::regex routes, whose
    // matching recurses once per character of the path.
    const std::size_t maxBody = limits.maxBody;
    server.set_pre_routing_handler(
        [this, maxBody, refuse](const httplib::Request& req, httplib::Response& res) {
            Request request = ToRequest(req);
            int status = ScreenOrigin(request.headers, m_allowedHosts ? &*m_allowedHosts : nullptr);
            if (status == 0)
                status = ScreenRequest(request.method, request.headers, maxBody);
            if (status != 0) {
                refuse(res, status);
                return HandlerResponse::Handled;
            }
            if (request.method == "POST")
                return HandlerResponse::Unhandled;
            for (const GetHandler& handler : m_gets) {
                if (auto response = handler(request)) {
                    Put(std::move(*response), res);
                    return HandlerResponse::Handled;
                }
            }
            return HandlerResponse::Unhandled;
        });
}

Site::~Site() = default;

void Site::OnGet(GetHandler handler) {
    m_gets.push_back(std::move(handler));
}

void Site::OnPost(const std::string& path, PostHandler handler) {
    m_server->Post(
        path,
        [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
            Put(handler(ToRequest(req)), res);
        });
}

Answer Site::AnswerRequest(std::string_view request, const Peer& peer, bool last) {
    return m_server->AnswerRequest(request, peer, last);
}

} // namespace pinpost::http
