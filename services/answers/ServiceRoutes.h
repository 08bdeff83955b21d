#pragma once

#include "LookupBackend.h"
#include "ServerLimits.h"

#include <memory>

namespace pinpost::http {
class BufferedServer;
} // namespace pinpost::http

namespace pinpost::answers {

// The three services, each a server that answers only its own path (404 for anything else) with
// a UTF-8 page, after the screen every request passes before its body is read:
//   name-to-address: POST /hostname-ip, multipart (or URL-encoded) field "DOMAINNAME"
//   location:        GET  /lookups/iplocation.asp?ipaddress=A
//   reverse-IP:      GET  /reverse_ip/A
std::unique_ptr<http::BufferedServer> NameService(std::shared_ptr<const LookupBackend> backend,
                                                  const http::ServerLimits& limits);
std::unique_ptr<http::BufferedServer> LocationService(std::shared_ptr<const LookupBackend> backend,
                                                      const http::ServerLimits& limits);
std::unique_ptr<http::BufferedServer> ReverseService(std::shared_ptr<const LookupBackend> backend,
                                                     const http::ServerLimits& limits);

} // namespace pinpost::answers
