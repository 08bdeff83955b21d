#include "RequestScreen.h"

#include <algorithm>
#include <cctype>

namespace pinpost::http {

int ScreenRequest(const std::string& method, const Headers& headers, std::size_t maxBody) {
    if (method != "GET" && method != "HEAD" && method != "POST")
        return 405;
    // The header map compares names without regard to case.
    if (headers.count("Transfer-Encoding") != 0)
        return 411;
    if (headers.count("Content-Encoding") != 0)
        return 415;
    const auto lengths = headers.equal_range("Content-Length");
    const auto count = std::distance(lengths.first, lengths.second);
    if (count == 0)
        return method == "POST" ? 411 : 0;
    const std::string& value = lengths.first->second;
    // Nine digits keep the number far inside std::size_t; anything longer is too large anyway.
    if (count > 1 || value.empty() || value.size() > 9 ||
        !std::all_of(value.begin(), value.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }))
        return 400;
    if (std::stoul(value) > maxBody)
        return 413;
    return 0;
}

} // namespace pinpost::http
