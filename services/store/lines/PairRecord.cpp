/*
 * Makes a record of one sighting and merges two records of the same pair, keeping dated and
 * undated sources apart.
 */
#include "PairRecord.h"

#include <algorithm>

namespace pinpost::store {

UnixSeconds PairRecord::LastKnown() const {
    // The zone time can be the later one: sighted last at 100 and imported at 200 gives 200.
    return zoneLast ? std::max(timeLast, *zoneLast) : timeLast;
}

void Combine(PairRecord& into, const PairRecord& more) {
    // With both sides sighted, or neither, the times are of one kind and can be widened. An
    // unsighted `more` leaves the times of a sighted `into` alone.
    if (into.IsSighted() == more.IsSighted()) {
        into.timeFirst = std::min(into.timeFirst, more.timeFirst);
        into.timeLast = std::max(into.timeLast, more.timeLast);
    } else if (more.IsSighted()) {
        // The first sighting replaces the zone times that stood in for it.
        into.timeFirst = more.timeFirst;
        into.timeLast = more.timeLast;
    }
    // The counts are added after the test above, because IsSighted reads them.
    into.count += more.count;
    if (more.zoneFirst)
        into.zoneFirst =
            into.zoneFirst ? std::min(*into.zoneFirst, *more.zoneFirst) : more.zoneFirst;
    if (more.zoneLast)
        into.zoneLast = into.zoneLast ? std::max(*into.zoneLast, *more.zoneLast) : more.zoneLast;
}

PairRecord RecordOf(Sighting&& seen) {
    PairRecord record;
    record.address = std::move(seen.address);
    record.name = std::move(seen.name);
    record.timeFirst = seen.seenAt;
    record.timeLast = seen.seenAt;
    if (seen.undated) {
        record.zoneFirst = seen.seenAt;
        record.zoneLast = seen.seenAt;
    } else {
        record.count = 1;
    }
    return record;
}

} // namespace pinpost::store
