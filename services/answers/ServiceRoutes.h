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
std::unique_ptr<http::Site> NameService(std::shared_ptr<const LookupBackend> backend,
                                        const http::ServerLimits& limits);
std::unique_ptr<http::Site> LocationService(std::shared_ptr<const LookupBackend> backend,
                                            const http::ServerLimits& limits);
std::unique_ptr<http::Site> ReverseService(std::shared_ptr<const LookupBackend> backend,
                                           const http::ServerLimits& limits);

} // namespace pinpost::answers
