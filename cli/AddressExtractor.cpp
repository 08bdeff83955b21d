/*
 * Picks IP addresses out of free text and remembers which have been seen. FindAddresses cuts the
 * text into maximal runs of hexadecimal digits, colons and dots, drops runs that touch a word
 * character, and has AddressInRun try the others as IPv4, then IPv6, then IPv4 with a port.
 * SeenAddresses::FirstTime expects the resulting strings and packs each into a 16-byte key for a
 * hash set.
 */
#include "AddressExtractor.h"

#include <arpa/inet.h>
#include <cstring>

namespace pinpost::cli {

namespace {

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsWordChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsRunChar(char c) {
    return IsHex(c) || c == ':' || c == '.';
}

bool IsIpv4(std::string_view text) {
    if (text.empty() || text.size() > 15 || text.find(':') != std::string_view::npos)
        return false;
    in_addr address{};
    return ::inet_pton(AF_INET, std::string(text).c_str(), &address) == 1;
}

// The usual form of an IPv6 address, or nothing.
std::string Ipv6(std::string_view text) {
    if (text.size() > 45 || text.find_first_of("0123456789") == std::string_view::npos)
        return {};
    in6_addr address{};
    if (::inet_pton(AF_INET6, std::string(text).c_str(), &address) != 1)
        return {};
    char shown[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET6, &address, shown, sizeof shown);
    return shown;
}

// The address a run of hexadecimal digits, ":" and "." stands for, or nothing.
std::string AddressInRun(std::string_view run) {
    while (!run.empty() && run.back() == '.')
        run.remove_suffix(1);
    if (IsIpv4(run))
        return std::string(run);
    if (std::string address = Ipv6(run); !address.empty())
        return address;
    // An IPv4 address with a port after it.
    const std::size_t colon = run.find(':');
    if (colon != std::string_view::npos && IsIpv4(run.substr(0, colon))) {
        const std::string_view port = run.substr(colon + 1);
        if (!port.empty() && port.size() <= 5 &&
            port.find_first_not_of("0123456789") == std::string_view::npos)
            return std::string(run.substr(0, colon));
    }
    return {};
}

} // namespace

std::vector<std::string> FindAddresses(std::string_view text) {
    std::vector<std::string> found;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!IsRunChar(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && IsRunChar(text[end]))
            ++end;
        const bool alone =
            (i == 0 || !IsWordChar(text[i - 1])) && (end == text.size() || !IsWordChar(text[end]));
        if (alone)
            if (std::string address = AddressInRun(text.substr(i, end - i)); !address.empty())
                found.push_back(std::move(address));
        i = end;
    }
    return found;
}

std::size_t
SeenAddresses::Hash::operator()(const std::array<std::uint8_t, 16>& bytes) const noexcept {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    std::memcpy(&high, bytes.data(), 8);
    std::memcpy(&low, bytes.data() + 8, 8);
    // Multiplying one half before the XOR keeps keys with equal halves from all cancelling to
    // zero.
    return std::hash<std::uint64_t>()(high * 0x9E3779B97F4A7C15ULL ^ low);
}

bool SeenAddresses::FirstTime(const std::string& address) {
    std::array<std::uint8_t, 16> key{};
    in_addr v4{};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        key[10] = 0xFF;
        key[11] = 0xFF;
        std::memcpy(key.data() + 12, &v4, 4);
    } else {
        in6_addr v6{};
        ::inet_pton(AF_INET6, address.c_str(), &v6);
        std::memcpy(key.data(), &v6, 16);
    }
    return m_seen.insert(key).second;
}

} // namespace pinpost::cli
