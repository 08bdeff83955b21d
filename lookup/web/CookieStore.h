#pragma once

#include "Cookie.h"
#include "ResponseReader.h"

#include <map>
#include <string>
#include <string_view>

namespace pinpost::lookup {

// Where a request goes, as far as cookies care.
struct CookieRequest {
    std::string host; // as in the URL; compared without regard to case
    std::uint16_t port = 80;
    std::string path; // the request path, without the query
};

// The client's in-memory cookies, keyed by domain and then name. Never saved.
class CookieStore {
public:
    // Takes the cookies of one response head (its "Set-cookie" and "Set-cookie2" fields),
    // refusing those the request could not have been allowed to set.
    void TakeFromHead(const ResponseHead& head, const CookieRequest& request,
                      Cookie::TimePoint now);
    // Stores one cookie if the request may set it; returns whether it was stored. Each byte of
    // its name or value outside printable ASCII is kept as "?".
    bool Offer(Cookie cookie, const CookieRequest& request);
    // Forgets cookies whose expiry time has come.
    void RemoveExpired(Cookie::TimePoint now);
    // The "Cookie" header value for a request ("name=value" pairs joined by "; "), or empty.
    std::string HeaderFor(const CookieRequest& request) const;

    std::size_t Size() const;

private:
    std::map<std::string, std::map<std::string, Cookie>> m_byDomain;
};

// Whether `host` lies in `domain` (both lower case): equal to the domain without its leading
// ".", or ending with it and longer. An IP address matches only the identical text.
bool HostMatchesDomain(std::string_view host, std::string_view domain);

} // namespace pinpost::lookup
