#pragma once

#include "Sighting.h"
#include "UnixSeconds.h"

#include <cstdint>
#include <optional>
#include <string>

namespace pinpost::store {

// What the store knows of one (address, name) pair, kept apart by where it came from, as the
// passive-DNS Common Output Format keeps them: sightings (answers seen, and data sets that give
// each answer's time) and data that carries no time (zone files, name and address lists), which
// only says the pair was there when it was imported.
struct PairRecord {
    std::string address; // canonical text (CanonicalAddress)
    std::string name;    // folded (FoldHostName)
    // Sightings: the first and the last, and how many. `count` 0: never sighted; then `timeFirst`
    // and `timeLast` are the zone times, so that the pair still sorts by when it was last known.
    UnixSeconds timeFirst = 0;
    UnixSeconds timeLast = 0;
    std::int64_t count = 0;
    // Imports without a time: the first and the last; none when the pair never came that way.
    std::optional<UnixSeconds> zoneFirst;
    std::optional<UnixSeconds> zoneLast;

    bool IsSighted() const { return count > 0; }
    bool IsIpv6() const { return address.find(':') != std::string::npos; }
    // The latest time the pair is known by any source.
    UnixSeconds LastKnown() const;

    bool operator==(const PairRecord&) const = default;
};

// Folds what `more` says about the same pair into `into`: the earlier first and the later last
// of each source, and the counts added.
void Combine(PairRecord& into, const PairRecord& more);

// One sighting as a record: a sighting, or a zone time when the data gave no time.
PairRecord RecordOf(Sighting&& seen);

} // namespace pinpost::store
