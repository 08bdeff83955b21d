/*
 * Turns the value of --dnstap into an address and an address into a listening socket.
 * ParseDnstapAddress does the checking: the path length for a Unix socket, a numeric loopback host
 * and a port in range for TCP. ListenForDnstap builds on those checks without repeating them, so
 * an address filled in by hand has to keep the same rules. It also writes the bound TCP port back
 * into the address, so that FormatDnstapAddress afterwards shows where the socket really listens.
 */
#include "DnstapAddress.h"

#include "Exception.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace pinpost::dnstap {

namespace {

constexpr const char* kForms = "--dnstap takes unix:PATH or tcp:HOST:PORT";

[[noreturn]] void Fail(const DnstapAddress& address, const char* what) {
    throw Exception("cannot " + std::string(what) + " the dnstap socket " +
                    FormatDnstapAddress(address) + ": " + std::strerror(errno));
}

bool IsLoopback(const std::string& host) {
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return ::inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

} // namespace

DnstapAddress ParseDnstapAddress(const std::string& text) {
    DnstapAddress address;
    if (text.starts_with("unix:")) {
        address.path = text.substr(5);
        // The >= keeps one byte of sun_path for the terminating zero: where sun_path has 108
        // bytes, as on Linux, a path of 107 is taken and one of 108 refused.
        if (address.path.empty() || address.path.size() >= sizeof(sockaddr_un::sun_path))
            throw Exception(std::string(kForms) + "; the path must be 1 to " +
                            std::to_string(sizeof(sockaddr_un::sun_path) - 1) + " bytes long");
        return address;
    }
    if (!text.starts_with("tcp:"))
        throw Exception(std::string(kForms) + ", not " + text);
    address.isUnix = false;
    const std::string rest = text.substr(4);
    // The last colon separates the port, since an IPv6 host has colons of its own: "[::1]:6000"
    // splits into "[::1]" and "6000", and the brackets are then taken off because inet_pton does
    // not accept them.
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string::npos)
        throw Exception(std::string(kForms) + ", not " + text);
    address.host = rest.substr(0, colon);
    if (address.host.size() >= 2 && address.host.front() == '[' && address.host.back() == ']')
        address.host = address.host.substr(1, address.host.size() - 2);
    const std::string port = rest.substr(colon + 1);
    // The length and digit tests come first so that std::stoul can neither throw nor overflow: it
    // sees at most 99999. 65535 passes, 65536 does not, and 0 is allowed.
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos || std::stoul(port) > 65535)
        throw Exception(std::string(kForms) + ": " + port + " is no port number");
    address.port = static_cast<std::uint16_t>(std::stoul(port));
    if (!IsLoopback(address.host))
        throw Exception("--dnstap " + text +
                        ": the host must be a loopback address (127.0.0.1 or ::1); a resolver "
                        "elsewhere can reach pinpostd's Unix socket through a relay");
    return address;
}

std::string FormatDnstapAddress(const DnstapAddress& address) {
    if (address.isUnix)
        return "unix:" + address.path;
    // Only an IPv6 host contains a colon. Its brackets, removed in parsing, are put back so that
    // the result can be parsed again: host ::1 with port 6000 gives "tcp:[::1]:6000".
    const bool v6 = address.host.find(':') != std::string::npos;
    return "tcp:" + (v6 ? "[" + address.host + "]" : address.host) + ":" +
           std::to_string(address.port);
}

int ListenForDnstap(DnstapAddress& address) {
    int listener = -1;
    if (address.isUnix) {
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        // The copy leaves out the terminator; the zeroed structure supplies it, given a path
        // shorter than sun_path.
        std::memcpy(where.sun_path, address.path.data(), address.path.size());
        listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener < 0)
            Fail(address, "make");
        // Only a socket is replaced: a path naming anything else is a mistake to report.
        struct stat existing {};
        if (::lstat(address.path.c_str(), &existing) == 0 && S_ISSOCK(existing.st_mode))
            ::unlink(address.path.c_str());
        if (::bind(listener, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
            ::close(listener);
            Fail(address, "bind");
        }
        ::chmod(address.path.c_str(), 0660);
    } else {
        sockaddr_storage where{};
        socklen_t size = 0;
        auto* v4 = reinterpret_cast<sockaddr_in*>(&where);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&where);
        // v4 and v6 are two views of the same zeroed storage. A host that does not read as IPv4 is
        // taken as IPv6, which holds because parsing lets only these two through.
        if (::inet_pton(AF_INET, address.host.c_str(), &v4->sin_addr) == 1) {
            v4->sin_family = AF_INET;
            v4->sin_port = htons(address.port);
            size = sizeof *v4;
        } else {
            ::inet_pton(AF_INET6, address.host.c_str(), &v6->sin6_addr);
            v6->sin6_family = AF_INET6;
            v6->sin6_port = htons(address.port);
            size = sizeof *v6;
        }
        listener = ::socket(where.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener < 0)
            Fail(address, "make");
        // Lets a restarted process bind its port while connections of the earlier run are still in
        // TIME_WAIT.
        const int on = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(listener, reinterpret_cast<const sockaddr*>(&where), size) != 0) {
            ::close(listener);
            Fail(address, "bind");
        }
        // With port 0 the kernel picks the port during bind, so it can be read back only now; a
        // fixed port comes back unchanged.
        if (::getsockname(listener, reinterpret_cast<sockaddr*>(&where), &size) == 0)
            address.port = ntohs(where.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
    }
    if (::listen(listener, SOMAXCONN) != 0) {
        ::close(listener);
        Fail(address, "listen on");
    }
    // The descriptor now belongs to the caller, who has to close it.
    return listener;
}

} // namespace pinpost::dnstap
