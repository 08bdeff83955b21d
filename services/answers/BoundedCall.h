#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace pinpost::answers {

// Runs `work` on a thread of its own and waits at most `timeout` for its answer. The resolver
// calls it wraps cannot be cancelled: when the wait runs out, the caller gets nothing at once
// and the thread finishes on its own, its answer thrown away. At most `kMaxBoundedCalls` such
// threads run at a time across the process; past that a call gets nothing without starting one,
// so a flood of slow look-ups cannot pile up threads.
inline constexpr int kMaxBoundedCalls = 64;

std::optional<std::string> RunBounded(std::function<std::optional<std::string>()> work,
                                      std::chrono::milliseconds timeout);

} // namespace pinpost::answers
