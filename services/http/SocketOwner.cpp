/*
 * Finds the user who owns a TCP socket by looking for its pair of addresses in the kernel's socket
 * tables. ConnectionPeerOwner and ListenerOwner each build the pair as the wanted socket sees it,
 * local address first. FindInTables reads the table of that family and, if no row matches, tries
 * the pair in the other family's form; FindSocketOwner compares the rows as text. The tables are
 * read anew for each lookup, and an empty result covers every failure, from a bad address to an
 * unreadable table.
 */
#include "SocketOwner.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <sstream>
#include <vector>

namespace pinpost::http {

namespace {

// The kernel's spelling of an address and port in its tables: each 32-bit word of the address
// as it lies in memory printed with %08X, then ":" and the port in hexadecimal. Printing the raw
// words the same way gives the same text on any byte order.
std::optional<std::string> TableAddress(const sockaddr_storage& address) {
    // The longest text is an IPv6 one: 32 digits, a colon, 4 digits and the final null, 38 bytes.
    char text[64];
    if (address.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(address);
        std::snprintf(text, sizeof text, "%08X:%04X", static_cast<unsigned>(in.sin_addr.s_addr),
                      static_cast<unsigned>(ntohs(in.sin_port)));
        return text;
    }
    if (address.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
        std::uint32_t words[4];
        static_assert(sizeof words == sizeof in6.sin6_addr);
        std::memcpy(words, &in6.sin6_addr, sizeof words);
        std::snprintf(text, sizeof text, "%08X%08X%08X%08X:%04X", static_cast<unsigned>(words[0]),
                      static_cast<unsigned>(words[1]), static_cast<unsigned>(words[2]),
                      static_cast<unsigned>(words[3]), static_cast<unsigned>(ntohs(in6.sin6_port)));
        return text;
    }
    return std::nullopt;
}

// The state column of a listening socket, compared as text.
constexpr std::string_view kListenState = "0A";

// Files under /proc report no useful size, so the text is streamed to its end. A file that cannot
// be opened gives an empty string, in which no row is found.
std::string ReadWhole(const char* path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const char* TableOf(const sockaddr_storage& address) {
    return address.ss_family == AF_INET6 ? "/proc/net/tcp6" : "/proc/net/tcp";
}

// The same address as an IPv4-mapped IPv6 one, or as the IPv4 one an IPv4-mapped one maps: a
// socket bound to "::" holds IPv4 connections in tcp6 under the mapped form.
std::optional<sockaddr_storage> OtherFamily(const sockaddr_storage& address) {
    // Zeroed, because the first ten bytes of a mapped address must be zero.
    sockaddr_storage other{};
    if (address.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(address);
        auto& in6 = reinterpret_cast<sockaddr_in6&>(other);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = in.sin_port;
        in6.sin6_addr.s6_addr[10] = 0xff;
        in6.sin6_addr.s6_addr[11] = 0xff;
        std::memcpy(&in6.sin6_addr.s6_addr[12], &in.sin_addr, 4);
        return other;
    }
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
    if (address.ss_family == AF_INET6 && IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr)) {
        auto& in = reinterpret_cast<sockaddr_in&>(other);
        in.sin_family = AF_INET;
        in.sin_port = in6.sin6_port;
        std::memcpy(&in.sin_addr, &in6.sin6_addr.s6_addr[12], 4);
        return other;
    }
    return std::nullopt;
}

std::optional<uid_t> FindInTables(const sockaddr_storage& local, const sockaddr_storage& remote,
                                  bool listening) {
    if (auto owner = FindSocketOwner(ReadWhole(TableOf(local)), local, remote, listening))
        return owner;
    const auto otherLocal = OtherFamily(local);
    const auto otherRemote = OtherFamily(remote);
    // A row holds both its addresses in one family, so both must convert; a pair of plain IPv6
    // addresses ends without a second lookup.
    if (otherLocal && otherRemote)
        return FindSocketOwner(ReadWhole(TableOf(*otherLocal)), *otherLocal, *otherRemote,
                               listening);
    return std::nullopt;
}

} // namespace

std::optional<uid_t> FindSocketOwner(std::string_view table, const sockaddr_storage& local,
                                     const sockaddr_storage& remote, bool listening) {
    const auto wantedLocal = TableAddress(local);
    const auto wantedRemote = TableAddress(remote);
    if (!wantedLocal || !wantedRemote)
        return std::nullopt;
    std::istringstream lines{std::string(table)};
    std::string line;
    std::getline(lines, line); // the column names
    while (std::getline(lines, line)) {
        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...
        std::istringstream fields(line);
        std::string slot, localText, remoteText, state, queues, timer, retransmits;
        // The user is the eighth field, as each colon-joined pair of columns reads as one. A row
        // too short or malformed to give a number is skipped.
        long long uid = -1;
        if (!(fields >> slot >> localText >> remoteText >> state >> queues >> timer >>
              retransmits >> uid) ||
            uid < 0)
            continue;
        // For a connection, a row in any state but listening will do; the first match wins.
        if (localText == *wantedLocal && remoteText == *wantedRemote &&
            (state == kListenState) == listening)
            return static_cast<uid_t>(uid);
    }
    return std::nullopt;
}

std::optional<uid_t> ConnectionPeerOwner(int fd) {
    sockaddr_storage ours{};
    sockaddr_storage theirs{};
    socklen_t length = sizeof ours;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&ours), &length) != 0)
        return std::nullopt;
    // getsockname has overwritten `length` with the size it used, so it is set again.
    length = sizeof theirs;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&theirs), &length) != 0)
        return std::nullopt;
    // The client's own socket: its local address is our peer, its remote one is us.
    return FindInTables(theirs, ours, false);
}

std::optional<uid_t> ListenerOwner(const std::string& host, int port) {
    sockaddr_storage local{};
    // A listening socket has no peer, and its row shows a zero address and port. Only the family
    // needs setting below, so that TableAddress prints the right width.
    sockaddr_storage any{};
    auto& in = reinterpret_cast<sockaddr_in&>(local);
    auto& in6 = reinterpret_cast<sockaddr_in6&>(local);
    if (inet_pton(AF_INET, host.c_str(), &in.sin_addr) == 1) {
        in.sin_family = AF_INET;
        in.sin_port = htons(static_cast<std::uint16_t>(port));
        any.ss_family = AF_INET;
    } else if (inet_pton(AF_INET6, host.c_str(), &in6.sin6_addr) == 1) {
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(static_cast<std::uint16_t>(port));
        any.ss_family = AF_INET6;
    } else {
        // `host` must be an address literal; names are not resolved.
        return std::nullopt;
    }
    return FindInTables(local, any, true);
}

std::string DescribeUser(uid_t uid) {
    // Holds the strings `entry` points to, so it must outlive the use of `pw_name`.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A return of 0 with `found` null means there is no such user, so both are tested; the number
    // alone is given then.
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return "user " + std::string(found->pw_name) + " (uid " + std::to_string(uid) + ")";
    return "uid " + std::to_string(uid);
}

} // namespace pinpost::http
