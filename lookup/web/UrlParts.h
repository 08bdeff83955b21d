#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pinpost::lookup {

// A URL taken apart the way the web client sends it.
struct UrlParts {
    std::string host; // as written in the URL, case kept
    std::uint16_t port = 80;
    std::string path;   // starts with "/", percent-encoded where needed, fragment dropped
    std::string target; // path plus "?" and the query when there is one; the request target
};

// Splits `url`. Backslashes count as slashes; the query is kept whole (a "#" in it included);
// a "#" in the last path segment starts a fragment that is dropped. Spaces, control characters
// and bytes outside ASCII in the path and query become "%XX" (upper-case hex, one per byte of
// the UTF-8 text); nothing else is encoded or decoded. An empty port is port 80; a port that is
// not a number from 1 to 65535 throws ExchangeError rather than reaching for a port nobody meant.
UrlParts SplitUrl(std::string_view url);

} // namespace pinpost::lookup
