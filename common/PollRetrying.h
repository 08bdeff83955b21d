#pragma once

#include <chrono>
#include <poll.h>

namespace pinpost {

// The whole milliseconds left until `deadline`; zero once it has passed.
std::chrono::milliseconds TimeLeft(std::chrono::steady_clock::time_point deadline);

// poll() on the entries for at most `timeout`, started again after a signal with what is left of
// the time. Returns what poll() returns: the number of ready entries, 0 when the time ran out,
// -1 with errno set on any other failure.
int PollRetrying(pollfd* entries, nfds_t count, std::chrono::milliseconds timeout);

// Waits until `fd` is ready for `events` or `deadline` has passed; true when it is ready.
bool WaitUntil(int fd, short events, std::chrono::steady_clock::time_point deadline);

} // namespace pinpost
