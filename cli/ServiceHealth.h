#pragma once

#include "LookupRecord.h"
#include "LookupStage.h"

#include <array>
#include <mutex>
#include <optional>

namespace pinpost::cli {

// Which of the three services are down, shared by every job of a run. A service is down once an
// exchange with it failed in a way that is the service's, not the target's (nothing listens,
// its host has no address, no route to it), or once kTimeoutsInARow exchanges with it timed out
// with none answered between them (a service that takes connections and never answers): every
// further target would fail the same way, so it is not asked again during the run.
// Thread-safe.
class ServiceHealth {
public:
    // The failure that took the stage's service down, or nothing while it is up.
    std::optional<LookupFailure> DownFailure(LookupStage stage) const;
    // Marks the stage's service down with `failure`; true for the call that did so (the first).
    bool MarkDown(LookupStage stage, const LookupFailure& failure);
    // An exchange with the stage's service timed out; true when that marked it down.
    bool TimedOut(LookupStage stage, const LookupFailure& failure);
    // An exchange with the stage's service was answered.
    void Answered(LookupStage stage);

    static constexpr int kTimeoutsInARow = 3;

private:
    mutable std::mutex m_mutex;
    std::array<std::optional<LookupFailure>, 3> m_down;
    std::array<int, 3> m_timeoutsInARow{};
};

} // namespace pinpost::cli
