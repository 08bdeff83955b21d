#pragma once

#include "IpAddress.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pinpost::answers {

// Readers of a hosts(5) file's text: one entry a line, an address and then its names, separated
// by blanks, "#" starting a comment. An address is IPv4 or IPv6 (store::IpAddress::Parse, so an
// IPv6 address in any text form, but without a zone); lines with any other first field are skipped.

// A hosts file's entries, indexed once so that each answer is a look-up rather than a pass over
// the whole text.
class HostsTable {
public:
    HostsTable() = default;
    explicit HostsTable(std::string_view content);

    // The names the file gives `address`, in file order, each once (names compared without
    // regard to case, the first spelling kept). Addresses are compared as addresses, not as text.
    std::vector<std::string> NamesFor(const store::IpAddress& address) const;

    // The address of the first IPv4 line that lists `name` (compared without regard to case);
    // when no IPv4 line does, that of the first IPv6 line.
    std::optional<store::IpAddress> AddressOf(std::string_view name) const;

private:
    struct NameAddresses {
        std::optional<store::IpAddress> v4;
        std::optional<store::IpAddress> v6;
    };
    // Keyed by the address's family and bytes.
    std::unordered_map<std::string, std::vector<std::string>> m_names;
    // Keyed by the name in lower case.
    std::unordered_map<std::string, NameAddresses> m_addresses;
};

// The same answers straight from the text, for one question.

// The names the file gives `address`, in file order, each once (names compared without regard
// to case, the first spelling kept). Addresses are compared as addresses, not as text.
std::vector<std::string> HostsNamesFor(std::string_view content, const store::IpAddress& address);

// The address of the first IPv4 line that lists `name` (compared without regard to case); when
// no IPv4 line does, that of the first IPv6 line.
std::optional<store::IpAddress> HostsAddressOf(std::string_view content, std::string_view name);

// The file's first `maxBytes` bytes; empty when it cannot be read. Bounded so that a huge or
// endless file (a device, a FIFO left in its place) cannot stall or swell a request.
std::string ReadHostsFile(const std::string& path, std::size_t maxBytes = 1 << 20);

} // namespace pinpost::answers
