#include "PollRetrying.h"

#include <algorithm>
#include <cerrno>

namespace pinpost {

int PollRetrying(pollfd* entries, nfds_t count, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const int result =
            ::poll(entries, count, static_cast<int>(std::max<long long>(0, left.count())));
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

} // namespace pinpost
