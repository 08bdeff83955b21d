#pragma once

#include "Clock.h"
#include "SystemResolver.h"

#include <map>
#include <string>
#include <vector>

namespace pinpost::test {

// A clock standing still, so the form boundary and cookie expiry are known.
class FixedClock final : public Clock {
public:
    LocalTime local{2026, 12, 15, 13, 30, 45, 123};
    std::chrono::system_clock::time_point now =
        std::chrono::system_clock::from_time_t(1'800'000'000);

    LocalTime LocalNow() const override { return local; }
    std::chrono::system_clock::time_point Now() const override { return now; }
};

inline constexpr const char* kFixedBoundary = "--------121526133045123";

// Gives named hosts the loopback address; every other host goes to the system's rules.
class LoopbackNames final : public HostResolver {
public:
    explicit LoopbackNames(std::vector<std::string> names) : m_names(std::move(names)) {}
    std::uint32_t ResolveIpv4(const std::string& host,
                              std::chrono::milliseconds timeout) const override {
        for (const auto& name : m_names) {
            if (name == host)
                return 0x7F000001u;
        }
        return SystemResolver().ResolveIpv4(host, timeout);
    }

private:
    std::vector<std::string> m_names;
};

} // namespace pinpost::test
