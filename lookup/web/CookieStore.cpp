#include "CookieStore.h"

#include "AsciiText.h"

#include <algorithm>
#include <arpa/inet.h>
#include <set>

namespace pinpost::lookup {

namespace {

constexpr std::size_t kMaxCookiesPerDomain = 50;

bool IsIpAddress(std::string_view host) {
    const std::string text(host);
    unsigned char buffer[16];
    return inet_pton(AF_INET, text.c_str(), buffer) == 1 ||
           inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

// Hosts without a dot are treated as if they sat in ".local".
std::string EffectiveHost(const std::string& host) {
    return host.find('.') == std::string::npos ? host + ".local" : host;
}

std::string DefaultPath(std::string_view requestPath) {
    const auto slash = requestPath.rfind('/');
    return std::string(slash == std::string_view::npos ? std::string_view()
                                                       : requestPath.substr(0, slash));
}

// "." and the host. (Spelled out: optimising GCC 12 warns wrongly on `"." + host` and on
// insert(0, ".").)
std::string DomainOf(std::string_view host) {
    std::string domain;
    domain.reserve(host.size() + 1);
    domain += '.';
    domain += host;
    return domain;
}

// The host part in front of the domain may not hold a dot: a server can set cookies for its
// own domain, not for one several levels up.
bool PrefixHasDot(std::string_view host, std::string_view domain) {
    if (IsIpAddress(host) || !ascii::EndsWith(host, domain) || host.size() <= domain.size())
        return false;
    return host.substr(0, host.size() - domain.size()).find('.') != std::string_view::npos;
}

// Our request head is ASCII text: a control character would break it, and a byte above 127
// would go out raw. Each such byte goes out as "?", as in the form body; refusing the cookie
// instead would keep sending the value it was meant to replace.
void ReplaceBytesOutsidePrintableAscii(std::string& text) {
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F)
            c = '?';
    }
}

bool PortListed(const Cookie& cookie, std::uint16_t port) {
    return std::find(cookie.ports.begin(), cookie.ports.end(), port) != cookie.ports.end();
}

} // namespace

bool HostMatchesDomain(std::string_view host, std::string_view domain) {
    if (IsIpAddress(host))
        return host == domain;
    if (!domain.empty() && domain.front() == '.' && host == domain.substr(1))
        return true;
    return host.size() > domain.size() && ascii::EndsWith(host, domain);
}

bool CookieStore::Offer(Cookie cookie, const CookieRequest& request) {
    ReplaceBytesOutsidePrintableAscii(cookie.name);
    ReplaceBytesOutsidePrintableAscii(cookie.value);
    const std::string host = ascii::ToLower(request.host);
    if (!cookie.hasPath)
        cookie.path = DefaultPath(request.path);
    if (!ascii::StartsWith(request.path, cookie.path))
        return false;

    if (cookie.kind == CookieKind::SetCookie) {
        if (!cookie.hasDomain)
            cookie.domain = DomainOf(host);
        const std::string& domain = cookie.domain;
        if (domain.size() < 2 || domain.front() != '.' || domain.find('.', 1) == std::string::npos)
            return false;
        if (!HostMatchesDomain(host, domain) || PrefixHasDot(host, domain))
            return false;
    } else {
        if (!cookie.hasDomain)
            cookie.domain = DomainOf(host);
        else if (cookie.domain.front() != '.')
            cookie.domain = DomainOf(cookie.domain);
        const std::string& domain = cookie.domain;
        const std::string effective = EffectiveHost(host);
        if (cookie.version < 1)
            return false;
        if (domain.find('.', 1) == std::string::npos && domain != ".local")
            return false;
        if (!HostMatchesDomain(effective, domain) || PrefixHasDot(effective, domain))
            return false;
        if (cookie.hasPorts) {
            if (cookie.ports.empty())
                cookie.ports.push_back(request.port);
            else if (!PortListed(cookie, request.port))
                return false;
        }
    }
    auto& byName = m_byDomain[cookie.domain];
    const std::string name = cookie.name;
    // A domain gets a bounded number of names; a known name can always be updated.
    if (byName.size() >= kMaxCookiesPerDomain && byName.count(name) == 0)
        return false;
    byName.insert_or_assign(name, std::move(cookie));
    return true;
}

void CookieStore::TakeFromHead(const ResponseHead& head, const CookieRequest& request,
                               Cookie::TimePoint now) {
    std::vector<Cookie> version2;
    for (const auto& value : head.FindAll("Set-cookie2"))
        for (auto& cookie : ParseSetCookie2(value, now))
            version2.push_back(std::move(cookie));
    std::set<std::string> version2Names;
    for (const auto& cookie : version2)
        version2Names.insert(cookie.name);

    // The newer header speaks for a name both headers set.
    for (const auto& value : head.FindAll("Set-cookie")) {
        auto cookie = ParseSetCookie(value, now);
        if (cookie && version2Names.count(cookie->name) == 0)
            Offer(std::move(*cookie), request);
    }
    for (auto& cookie : version2)
        Offer(std::move(cookie), request);
}

void CookieStore::RemoveExpired(Cookie::TimePoint now) {
    const UnixSeconds nowSeconds = ToUnixSeconds(now);
    for (auto domain = m_byDomain.begin(); domain != m_byDomain.end();) {
        auto& byName = domain->second;
        for (auto it = byName.begin(); it != byName.end();)
            if (it->second.expires && *it->second.expires <= nowSeconds)
                it = byName.erase(it);
            else
                ++it;
        domain = byName.empty() ? m_byDomain.erase(domain) : std::next(domain);
    }
}

std::string CookieStore::HeaderFor(const CookieRequest& request) const {
    const std::string host = EffectiveHost(ascii::ToLower(request.host));
    std::string header;
    for (const auto& [domain, byName] : m_byDomain) {
        if (!HostMatchesDomain(host, domain))
            continue;
        for (const auto& [name, cookie] : byName) {
            if (cookie.value.empty() || cookie.secure ||
                !ascii::StartsWith(request.path, cookie.path))
                continue;
            if (cookie.kind == CookieKind::SetCookie2 && cookie.hasPorts &&
                !PortListed(cookie, request.port))
                continue;
            if (!header.empty())
                header += "; ";
            header += name + "=" + cookie.value;
        }
    }
    return header;
}

std::size_t CookieStore::Size() const {
    std::size_t count = 0;
    for (const auto& entry : m_byDomain)
        count += entry.second.size();
    return count;
}

} // namespace pinpost::lookup
