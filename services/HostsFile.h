#pragma once

#include <netinet/in.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pinpost::services {

// Readers of a hosts(5) file's text: one entry a line, an address and then its names, separated
// by blanks, "#" starting a comment. Lines whose address is not IPv4 are skipped.

// The names the file gives `address`, in file order, each once (names compared without regard
// to case, the first spelling kept).
std::vector<std::string> HostsNamesFor(std::string_view content, const in_addr& address);

// The address of the first line that lists `name` (compared without regard to case).
std::optional<in_addr> HostsAddressOf(std::string_view content, std::string_view name);

// The file's first `maxBytes` bytes; empty when it cannot be read. Bounded so that a huge or
// endless file (a device, a FIFO left in its place) cannot stall or swell a request.
std::string ReadHostsFile(const std::string& path, std::size_t maxBytes = 1 << 20);

} // namespace pinpost::services
