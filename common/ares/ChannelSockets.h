#pragma once

#include <ares.h>
#include <poll.h>
#include <vector>

namespace pinpost::ares {

// The sockets `channel` waits on, as poll entries.
std::vector<pollfd> ChannelPollEntries(ares_channel channel);

// After a poll over `entries` that returned `ready`: hands the ready sockets to the channel or,
// when none was ready, lets it notice its own time-outs and ask again.
void ProcessPolled(ares_channel channel, const std::vector<pollfd>& entries, int ready);

} // namespace pinpost::ares
