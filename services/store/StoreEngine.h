#pragma once

#include "Sighting.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pinpost::store {

// What a batch of sightings says about one (address, name) pair.
struct PairTally {
    std::string address;
    std::string name;
    UnixSeconds firstSeen = 0;
    UnixSeconds lastSeen = 0;
    std::int64_t times = 0;
};

// A name as the store lists it.
struct SeenName {
    std::string name;
    UnixSeconds firstSeen = 0;
    UnixSeconds lastSeen = 0;
    std::int64_t times = 0;

    bool operator==(const SeenName&) const = default;
};

// A database behind the passive-DNS store. Its one table is keyed by (address, name) with
// first-seen, last-seen and a count, and an index on (address, last-seen descending, name), so
// that listing an address is one range scan. Every call may come from any thread.
class StoreEngine {
public:
    virtual ~StoreEngine() = default;

    // In one transaction: a new pair is added as it stands; a known one keeps the earlier
    // first-seen and the later last-seen, and adds the count. The batch holds each pair once.
    virtual void Merge(std::span<const PairTally> batch) = 0;

    // The names seen at `address`, most recently seen first (ties by name), at most `limit`:
    // from the index alone; SeenAt adds each name's tally from the table.
    virtual std::vector<std::string> NamesAt(const std::string& address, std::size_t limit) = 0;
    virtual std::vector<SeenName> SeenAt(const std::string& address, std::size_t limit) = 0;
    virtual std::uint64_t CountAt(const std::string& address) = 0;
    virtual std::uint64_t CountPairs() = 0;
};

} // namespace pinpost::store
