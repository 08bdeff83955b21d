#pragma once

#include "UnixSeconds.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace pinpost::answers {

// What learning was refused, since the start.
struct LearningRefusals {
    std::uint64_t notHostNames = 0;   // numbers, address forms, zone ids ...
    std::uint64_t overAddressCap = 0; // past the new names an address may learn in an hour
    std::uint64_t overTotalCap = 0;   // past the new pairs the store may learn in an hour
    bool operator==(const LearningRefusals&) const = default;
};

// Decides which of the name service's answers the store learns: host names only (no number and
// no address written as a name, which the resolver answers without asking DNS), and, per clock
// hour, at most `perAddress` new names at one address and `total` new pairs in all, so that a
// client making up names cannot grow the store without bound. A pair already learnt within the
// hour passes again (it adds no row). What is refused is counted, for the program to tell.
// Safe to use from many threads at once.
class LearningGate {
public:
    static constexpr std::size_t kMostNewNamesPerAddress = 100;
    static constexpr std::size_t kMostNewPairs = 10000;

    explicit LearningGate(std::size_t perAddress = kMostNewNamesPerAddress,
                          std::size_t total = kMostNewPairs);
    bool Admit(std::string_view name, const std::string& address, UnixSeconds now);

    LearningRefusals Refused() const;

private:
    void StartHour(std::int64_t hour);

    std::size_t m_perAddress;
    std::size_t m_total;
    mutable std::mutex m_mutex;
    std::int64_t m_hour = -1;
    std::unordered_set<std::string> m_pairs;                        // "address name", this hour
    std::unordered_map<std::string, std::size_t> m_perAddressCount; // this hour
    LearningRefusals m_refused;
};

} // namespace pinpost::answers
