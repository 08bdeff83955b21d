/*
 * Keeps a failure and a count of time-outs for each stage, all under one mutex. The stage's
 * numeric value is the index, so it must stay below 3.
 */
#include "ServiceHealth.h"

namespace pinpost::cli {

std::optional<LookupFailure> ServiceHealth::DownFailure(LookupStage stage) const {
    const std::lock_guard lock(m_mutex);
    return m_down[static_cast<std::size_t>(stage)];
}

bool ServiceHealth::MarkDown(LookupStage stage, const LookupFailure& failure) {
    const std::lock_guard lock(m_mutex);
    auto& down = m_down[static_cast<std::size_t>(stage)];
    if (down)
        return false;
    down = failure;
    return true;
}

bool ServiceHealth::TimedOut(LookupStage stage, const LookupFailure& failure) {
    const std::lock_guard lock(m_mutex);
    const auto index = static_cast<std::size_t>(stage);
    // While the service is up, each time-out counts; the third in a row gets past this test.
    if (m_down[index] || ++m_timeoutsInARow[index] < kTimeoutsInARow)
        return false;
    m_down[index] = failure;
    return true;
}

// Ends the run of time-outs only; a service marked down stays down.
void ServiceHealth::Answered(LookupStage stage) {
    const std::lock_guard lock(m_mutex);
    m_timeoutsInARow[static_cast<std::size_t>(stage)] = 0;
}

} // namespace pinpost::cli
