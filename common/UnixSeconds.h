#pragma once

#include <cstdint>

namespace pinpost {

// Seconds since 1970-01-01 00:00 UTC, signed and 64 bits wide: cookie dates run from 1601 to
// 9999, further than a nanosecond clock can count, and the store keeps sightings in it.
using UnixSeconds = std::int64_t;

} // namespace pinpost
