/*
 * Builds one request as a single string, head first and body last, leaving out optional headers
 * whose field is unset; field values are copied in unchanged.
 */
#include "HttpRequest.h"

namespace pinpost::lookup {

std::string SerializeRequest(const HttpRequest& request) {
    std::string out;
    // The 512 bytes are a guess at the head's size; a longer head only costs another allocation.
    out.reserve(512 + request.body.size());
    out += request.method + ' ' + request.target + " HTTP/" + request.version + "\r\n";
    out += "Connection: keep-alive\r\n";
    if (!request.contentType.empty())
        out += "Content-Type: " + request.contentType + "\r\n";
    if (request.hasBody)
        out += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
    out += "Host: " + request.host;
    // Port 8080 yields "Host: name:8080", port 80 the bare name.
    if (request.port != 80)
        out += ':' + std::to_string(request.port);
    out += "\r\n";
    out += std::string("Accept: ") + kAccept + "\r\n";
    out += "Accept-Encoding: identity\r\n";
    out += std::string("User-Agent: ") + kUserAgent + "\r\n";
    if (!request.cookies.empty()) {
        out += "Cookie: " + request.cookies + "\r\n";
        out += "Cookie2: $Version=\"1\"\r\n";
    }
    out += "\r\n";
    out += request.body;
    return out;
}

} // namespace pinpost::lookup
