#pragma once

#include "Clock.h"

namespace pinpost::lookup {

// The system's clock and time zone.
class SystemClock final : public Clock {
public:
    LocalTime LocalNow() const override;
    std::chrono::system_clock::time_point Now() const override;
};

} // namespace pinpost::lookup
