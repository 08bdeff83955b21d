#pragma once

#include <cstdint>
#include <string>

namespace pinpost::lookup {

inline constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.9.0.5) Gecko/2008120122 Firefox/3.0.5";
inline constexpr const char* kAccept = "text/html, */*";

// One request as it goes on the wire.
struct HttpRequest {
    std::string method;  // "POST" or "GET"
    std::string version; // "1.0" or "1.1"
    std::string target;  // already percent-encoded
    std::string host;    // as written in the URL
    std::uint16_t port = 80;
    std::string contentType; // empty: no Content-Type header
    std::string cookies;     // the Cookie header's value; empty: no Cookie and no Cookie2
    bool hasBody = false;    // sends Content-Length (also for an empty body)
    std::string body;
};

// The exact bytes: request line, the headers in their fixed order, an empty line, the body.
std::string SerializeRequest(const HttpRequest& request);

} // namespace pinpost::lookup
