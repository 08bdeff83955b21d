#include "AsciiText.h"
#include "HostResolver.h"
#include "SocketErrors.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>

namespace pinpost {

std::uint32_t SystemResolver::ResolveIpv4(const std::string& host) const {
    if (ascii::EqualsIgnoreCase(host, "localhost"))
        return INADDR_LOOPBACK;
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) == 1)
        return ntohl(address.s_addr);

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    errno = 0;
    const int status = getaddrinfo(host.c_str(), nullptr, &hints, &results);
    if (status != 0)
        throw SocketFailure(WsaNumberFromResolver(status, errno));
    if (results == nullptr || results->ai_addr == nullptr) {
        if (results != nullptr)
            freeaddrinfo(results);
        throw SocketFailure(wsa::kNoData);
    }
    // No fallback to further addresses: the first one is the one.
    address = reinterpret_cast<const sockaddr_in*>(results->ai_addr)->sin_addr;
    freeaddrinfo(results);
    return ntohl(address.s_addr);
}

} // namespace pinpost
