#pragma once

#include <chrono>
#include <poll.h>

namespace pinpost {

// poll() on the entries for at most `timeout`, started again after a signal with what is left of
// the time. Returns what poll() returns: the number of ready entries, 0 when the time ran out,
// -1 with errno set on any other failure.
int PollRetrying(pollfd* entries, nfds_t count, std::chrono::milliseconds timeout);

} // namespace pinpost
