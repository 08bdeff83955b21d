#pragma once

#include "LookupBackend.h"
#include "ServerLimits.h"

#include <memory>

namespace pinpost::services {

class BufferedServer;

// The three services, each a server that answers only its own path (404 for anything else) with
// a UTF-8 page, after the screen every request passes before its body is read:
//   name-to-address: POST /hostname-ip, multipart (or URL-encoded) field "DOMAINNAME"
//   location:        GET  /lookups/iplocation.asp?ipaddress=A
//   reverse-IP:      GET  /reverse_ip/A
std::unique_ptr<BufferedServer> NameService(std::shared_ptr<const LookupBackend> backend,
                                            const ServerLimits& limits);
std::unique_ptr<BufferedServer> LocationService(std::shared_ptr<const LookupBackend> backend,
                                                const ServerLimits& limits);
std::unique_ptr<BufferedServer> ReverseService(std::shared_ptr<const LookupBackend> backend,
                                               const ServerLimits& limits);

} // namespace pinpost::services
