#pragma once

#include <chrono>

namespace pinpost::lookup {

// The calendar fields of a local time, as the form boundary spells them.
struct LocalTime {
    int year = 0; // four digits
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// Time as the web client sees it; a seam so that boundaries and cookie expiry can be fixed.
class Clock {
public:
    virtual ~Clock() = default;
    // Wall-clock time in the user's time zone.
    virtual LocalTime LocalNow() const = 0;
    // The current instant, for cookie expiry.
    virtual std::chrono::system_clock::time_point Now() const = 0;
};

} // namespace pinpost::lookup
