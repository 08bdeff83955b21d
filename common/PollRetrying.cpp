/*
 * Bounds each wait by a steady-clock deadline, which a change of the system's time does not move.
 */
#include "PollRetrying.h"

#include <algorithm>
#include <cerrno>

namespace pinpost {

std::chrono::milliseconds TimeLeft(std::chrono::steady_clock::time_point deadline) {
    // The floor of zero matters: poll() takes a negative timeout as no limit.
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now()));
}

int PollRetrying(pollfd* entries, nfds_t count, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Worked out anew each round: 100 ms interrupted after 30 leaves at most 70.
        const int result = ::poll(entries, count, static_cast<int>(TimeLeft(deadline).count()));
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

bool WaitUntil(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    pollfd entry{fd, events, 0};
    return PollRetrying(&entry, 1, TimeLeft(deadline)) > 0;
}

} // namespace pinpost
