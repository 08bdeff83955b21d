#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace pinpost::cli {

// Every IPv4 and IPv6 address written in `text`, in order, each in its usual form (IPv6 as
// inet_ntop writes it). An address counts only when it stands alone: a run of hexadecimal
// digits, ":" and "." that is a whole address, not next to a letter, a digit or "_", so
// "1.2.3.4.5", "x1.2.3.4" and "10.0.0.1a" give none. A trailing "." ends a sentence, not the
// address, and "1.2.3.4:80" and "[2001:db8::1]:443" give the address before the port. IPv4 is
// four decimal numbers from 0 to 255 without leading zeros; IPv6 is what inet_pton(3) accepts
// and holds a decimal digit (so "add::bed" in prose is no address), zone ("%eth0") left off.
// Pure.
std::vector<std::string> FindAddresses(std::string_view text);

// Remembers the addresses seen, 16 bytes each, so that each is looked up once per run.
class SeenAddresses {
public:
    // True the first time `address` (one of FindAddresses' results) is given.
    bool FirstTime(const std::string& address);

private:
    struct Hash {
        std::size_t operator()(const std::array<std::uint8_t, 16>& bytes) const noexcept;
    };
    std::unordered_set<std::array<std::uint8_t, 16>, Hash> m_seen;
};

} // namespace pinpost::cli
