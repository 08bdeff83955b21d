#pragma once

#include "UnixSeconds.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pinpost::store {

// One forward DNS answer: `name` was seen resolving to `address` at `seenAt`. Both are folded to
// the one form the store keys on, so that "WWW.Example.com." and "www.example.com" are one name.
struct Sighting {
    std::string address; // canonical text: a dotted quad, or IPv6 as RFC 5952 writes it
    std::string name;    // lower case, no trailing dot
    UnixSeconds seenAt = 0;
    // The data gave no time (a zone file, a list of names and addresses): `seenAt` is the time
    // of the import, and the store keeps it apart from the times of real sightings.
    bool undated = false;
};

// A host name as the store keeps it: blanks around it and one trailing dot dropped, ASCII
// letters in lower case. Nothing for a name that is empty, longer than 253 bytes, has an empty
// label, or holds a byte outside printable ASCII (a space included), which no DNS answer carries.
std::optional<std::string> FoldHostName(std::string_view name);

// The canonical text of an IPv4 or IPv6 address (IpAddress), the one form the store keys on
// whatever form the address was written in; nothing for any other text.
std::optional<std::string> CanonicalAddress(std::string_view text);

std::optional<Sighting> MakeSighting(std::string_view name, std::string_view address,
                                     UnixSeconds seenAt);

} // namespace pinpost::store
