/*
 * Lets a caller's own poll loop drive a c-ares channel: ChannelPollEntries lists the sockets to
 * wait on, the caller polls them, and ProcessPolled passes the outcome back. Gather the entries
 * anew for each poll, since processing can open and close sockets.
 */
#include "ChannelSockets.h"

namespace pinpost::ares {

std::vector<pollfd> ChannelPollEntries(ares_channel channel) {
    ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
    const int bits = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
    std::vector<pollfd> entries;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
        short events = 0;
        if (ARES_GETSOCK_READABLE(bits, i))
            events |= POLLIN;
        if (ARES_GETSOCK_WRITABLE(bits, i))
            events |= POLLOUT;
        // Slots without a bit are skipped, as ares_getsock need not have filled them.
        if (events != 0)
            entries.push_back(pollfd{sockets[i], events, 0});
    }
    return entries;
}

void ProcessPolled(ares_channel channel, const std::vector<pollfd>& entries, int ready) {
    if (ready <= 0) {
        ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
        return;
    }
    for (const pollfd& entry : entries) {
        // An error or hang-up counts as readable, so that the channel's read meets the failure.
        const bool readable = (entry.revents & (POLLIN | POLLERR | POLLHUP)) != 0;
        const bool writable = (entry.revents & POLLOUT) != 0;
        if (readable || writable)
            ares_process_fd(channel, readable ? entry.fd : ARES_SOCKET_BAD,
                            writable ? entry.fd : ARES_SOCKET_BAD);
    }
}

} // namespace pinpost::ares
