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

} // namespace pinpost::cli
