#pragma once

#include <string_view>

namespace pinpost::store {

// Whether the last label of a name holds a letter, as every top-level domain does. A name
// without one ("300", "127.1", "0x7f.1" aside, "2130706433") is a number or an address written
// in one of the forms resolvers read as an address, never a host name.
bool EndsInAlphabeticLabel(std::string_view name);

// Whether a name is a host name as DNS answers carry them, strictly: ASCII letters, digits,
// hyphens and dots, one trailing dot allowed, no empty label, at most 253 bytes, a letter in the
// last label, and nothing inet_aton or inet_pton would read as an address.
bool IsStrictHostName(std::string_view name);

} // namespace pinpost::store
