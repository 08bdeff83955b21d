#pragma once

#include "UnixSeconds.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pinpost::lookup {

enum class CookieKind {
    SetCookie,  // Netscape and RFC 2109 form
    SetCookie2, // RFC 2965 form
};

struct Cookie {
    using TimePoint = std::chrono::system_clock::time_point;

    CookieKind kind = CookieKind::SetCookie;
    std::string name;
    std::string value;
    std::string domain; // empty until the store fills in the default
    std::string path;   // likewise
    bool hasDomain = false;
    bool hasPath = false;
    // Max-Age adds any number of seconds to now, so sums saturate.
    std::optional<UnixSeconds> expires; // absent: lives as long as the client
    bool secure = false;
    int version = 0;                  // RFC 2965 cookies need 1 or more
    bool hasPorts = false;            // a Port attribute was given
    std::vector<std::uint16_t> ports; // empty with hasPorts: the request port
};

// Parses one "Set-cookie" header value: a single cookie whose first name=value pair is the
// cookie, followed by attributes after ";" (an Expires date may hold commas). Returns nothing
// for a value without a cookie name. `now` anchors Max-Age.
std::optional<Cookie> ParseSetCookie(std::string_view header, Cookie::TimePoint now);

// Parses one "Set-cookie2" header value: cookies separated by ",", attributes by ";", values
// possibly quoted strings. Cookies without a name are skipped.
std::vector<Cookie> ParseSetCookie2(std::string_view header, Cookie::TimePoint now);

// Reads an HTTP date (RFC 1123, RFC 850 or asctime form, lenient about separators), years 1601
// to 9999.
std::optional<UnixSeconds> ParseCookieDate(std::string_view text);

// A clock reading in whole seconds (rounded down).
UnixSeconds ToUnixSeconds(Cookie::TimePoint when);

} // namespace pinpost::lookup
