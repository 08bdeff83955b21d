/*
 * Reads the system clock, either as a plain time point or split into local calendar fields with
 * milliseconds.
 */
#include "SystemClock.h"

#include <ctime>

namespace pinpost::lookup {

LocalTime SystemClock::LocalNow() const {
    // Seconds and milliseconds must come from this one reading; two readings could fall either
    // side of a second's turn.
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm fields{};
    localtime_r(&seconds, &fields);
    const auto sinceEpoch = now.time_since_epoch();
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch) -
                        std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    LocalTime local;
    // tm_year counts from 1900 and tm_mon from 0.
    local.year = fields.tm_year + 1900;
    local.month = fields.tm_mon + 1;
    local.day = fields.tm_mday;
    local.hour = fields.tm_hour;
    local.minute = fields.tm_min;
    local.second = fields.tm_sec;
    // A time before 1970 can leave a negative remainder, which becomes 0.
    local.millisecond = static_cast<int>(millis.count() < 0 ? 0 : millis.count() % 1000);
    return local;
}

std::chrono::system_clock::time_point SystemClock::Now() const {
    return std::chrono::system_clock::now();
}

} // namespace pinpost::lookup
