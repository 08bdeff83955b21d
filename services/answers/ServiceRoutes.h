#pragma once

#include "LookupBackend.h"
#include "ServerLimits.h"
#include "Site.h"

#include <memory>

namespace pinpost::answers {

// The three services, each a site that answers only its own path (404 for anything else) with
// a UTF-8 page:
//   name-to-address: POST /hostname-ip, multipart (or URL-encoded) field "DOMAINNAME"
//   location:        GET  /lookups/iplocation.asp?ipaddress=A
//   reverse-IP:      GET  /reverse_ip/A
//                    and, with a store, the passive-DNS query API:
//                    GET  /pdns/query/VALUE[?rrtype=A|AAAA|ANY&limit=N&offset=M]
//                    VALUE an address (the names seen at it), a name (its addresses) or
//                    "*.domain" (every name under the domain); one record of the Common Output
//                    Format a line (application/x-ndjson); by address and by name most recently
//                    known first. `limit` (default 1000, at most 100000) and `offset` page on.
std::unique_ptr<http::Site> NameService(std::shared_ptr<const LookupBackend> backend,
                                        const http::ServerLimits& limits);
std::unique_ptr<http::Site> LocationService(std::shared_ptr<const LookupBackend> backend,
                                            const http::ServerLimits& limits);
std::unique_ptr<http::Site> ReverseService(std::shared_ptr<const LookupBackend> backend,
                                           const http::ServerLimits& limits);

} // namespace pinpost::answers
