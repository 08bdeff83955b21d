#pragma once

#include "Message.h"
#include "OriginScreen.h"
#include "Responder.h"
#include "ServerLimits.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pinpost::http {

class BufferedServer;

// What one listener answers: its handlers, behind the screen every request passes before its
// body is read (RequestScreen.h), with the bounds of its ServerLimits. Request parsing, routing
// and the response bytes are cpp-httplib's, kept inside this layer.
//
// A refused or failed request, and a path no handler serves (404), is answered with the page
// `errorPage` makes; the connection closes after any answer of status 400 or above, so that what
// follows a refused request is never read as further requests.
class Site {
public:
    // The page for a refusal or an error: its status and reason phrase in, type and body out.
    using ErrorPage = std::function<Response(int status, std::string_view reason)>;
    // Answers a GET (or HEAD) it serves; nothing for a path it does not serve.
    using GetHandler = std::function<std::optional<Response>(const Request&)>;
    using PostHandler = std::function<Response(const Request&)>;

    Site(const ServerLimits& limits, ErrorPage errorPage);
    ~Site();
    Site(const Site&) = delete;
    Site& operator=(const Site&) = delete;

    // GET and HEAD requests go to each GET handler in the order given until one serves them; a
    // HEAD answer carries the GET answer's head alone.
    void OnGet(GetHandler handler);
    // POST requests to exactly `path`, after their body is read within the limits.
    void OnPost(const std::string& path, PostHandler handler);
    // The "Host" values the site answers to; before it is set, any. Requests from web pages
    // (OriginScreen.h) are refused with 403 either way. Set before requests are answered.
    void AllowHosts(AllowedHosts hosts) { m_allowedHosts = std::move(hosts); }

    // Answers one whole request (as FrameRequest found it); safe from many threads at once once
    // the handlers are set. `last` announces that the connection closes after this answer.
    Answer AnswerRequest(std::string_view request, const Peer& peer, bool last);

private:
    std::unique_ptr<BufferedServer> m_server;
    std::vector<GetHandler> m_gets;
    std::optional<AllowedHosts> m_allowedHosts;
};

} // namespace pinpost::http
