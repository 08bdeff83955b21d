#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace pinpost::answers {

// Runs `work` on another thread and waits at most `timeout` for its answer. The resolver calls
// it wraps cannot be cancelled: when the wait runs out, the caller gets nothing at once and the
// work finishes on its own, its answer thrown away. At most `kMaxBoundedCalls` calls run at a
// time across the process, each on a thread of its own; past that a call gets nothing without
// running, so a flood of slow look-ups cannot pile up threads. The threads are kept for later
// calls and end after a while unused.
inline constexpr int kMaxBoundedCalls = 64;

// How many threads bounded calls have started since the process began.
std::size_t BoundedCallThreadsStarted();

std::optional<std::string> RunBounded(std::function<std::optional<std::string>()> work,
                                      std::chrono::milliseconds timeout);

} // namespace pinpost::answers
