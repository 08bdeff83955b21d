/*
 * Refuses, from the headers alone, requests that look as if a web page caused them. ScreenOrigin
 * first tests for headers a browser adds, then, when it has an AllowedHosts, asks it about the
 * single "Host" value. AllowedHosts brings its address and names to one form when built, and
 * Allows brings each value to that same form before comparing, so a change to either side's form
 * must be made to both.
 */
#include "OriginScreen.h"

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>

namespace pinpost::http {

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return out;
}

bool IsAddressLiteral(const std::string& text) {
    in_addr v4{};
    in6_addr v6{};
    return inet_pton(AF_INET, text.c_str(), &v4) == 1 ||
           inet_pton(AF_INET6, text.c_str(), &v6) == 1;
}

// The address's one text form, so that "::0001" is "::1"; the text itself when it is none.
std::string CanonicalLiteral(const std::string& text) {
    char out[INET6_ADDRSTRLEN] = {};
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1)
        return inet_ntop(AF_INET, &v4, out, sizeof out);
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1)
        return inet_ntop(AF_INET6, &v6, out, sizeof out);
    return text;
}

// `prefix` must already be lower case, since only `text` is lowered.
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == prefix;
}

} // namespace

AllowedHosts::AllowedHosts(std::string address, std::uint16_t port, std::vector<std::string> names)
    : m_address(CanonicalLiteral(address)), m_port(port) {
    // Tested on the canonical form, so an address given as "0:0:0:0:0:0:0:0" counts as "::" too.
    m_anyAddress = m_address == "0.0.0.0" || m_address == "::";
    m_names.push_back("localhost");
    for (const std::string& name : names)
        m_names.push_back(Lower(name));
}

bool AllowedHosts::Allows(std::string_view host) const {
    // host = name | IPv4 | "[" IPv6 "]", then optionally ":" port.
    std::string_view name = host;
    std::string_view port;
    if (host.starts_with('[')) {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos)
            return false;
        // For "[::1]:8080", `close` is 4, so the name is the 3 characters "::1" and the rest is
        // ":8080".
        name = host.substr(1, close - 1);
        const std::string_view rest = host.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':'))
            return false;
        if (!rest.empty()) {
            port = rest.substr(1);
            if (port.empty())
                return false;
        }
        if (!IsAddressLiteral(std::string(name)) || name.find(':') == std::string_view::npos)
            return false;
    } else if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
        name = host.substr(0, colon);
        port = host.substr(colon + 1);
        if (port.empty())
            return false;
    }
    if (!port.empty()) {
        unsigned value = 0;
        // The whole text must be digits: "80x" stops before its end. The value is compared as
        // `unsigned`, not cut to 16 bits, so 65616 does not pass for port 80.
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (error != std::errc() || end != port.data() + port.size() || value != m_port)
            return false;
    }
    std::string text = Lower(name);
    if (text.empty())
        return false;
    if (IsAddressLiteral(text))
        return m_anyAddress || CanonicalLiteral(text) == m_address;
    // A fully qualified name may end in a dot: "localhost." is looked up as "localhost".
    if (text.ends_with('.'))
        text.pop_back();
    return std::find(m_names.begin(), m_names.end(), text) != m_names.end();
}

int ScreenOrigin(const Headers& headers, const AllowedHosts* allowed) {
    // The presence of such a header is enough; its value is not read.
    for (const auto& [name, value] : headers)
        if (StartsWithIgnoreCase(name, "sec-fetch-") || Lower(name) == "origin" ||
            Lower(name) == "referer")
            return 403;
    // A request without "Host" (HTTP/1.0) names no page; more than one is no request a client
    // sends.
    if (!allowed)
        return 0;
    const auto hosts = headers.equal_range("Host");
    const auto count = std::distance(hosts.first, hosts.second);
    if (count > 1 || (count == 1 && !allowed->Allows(hosts.first->second)))
        return 403;
    return 0;
}

} // namespace pinpost::http
