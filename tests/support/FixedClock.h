#pragma once

#include "Clock.h"

#include <chrono>

namespace pinpost::testsupport {

// A clock standing still, so the form boundary and cookie expiry are known.
class FixedClock final : public lookup::Clock {
public:
    lookup::LocalTime local{2026, 12, 15, 13, 30, 45, 123};
    std::chrono::system_clock::time_point now =
        std::chrono::system_clock::from_time_t(1'800'000'000);

    lookup::LocalTime LocalNow() const override { return local; }
    std::chrono::system_clock::time_point Now() const override { return now; }
};

// The form boundary the client makes at FixedClock's local time.
inline constexpr const char* kFixedBoundary = "--------121526133045123";

} // namespace pinpost::testsupport
