/*
 * Resolves a host name to one IPv4 address by running c-ares on the caller's thread. "localhost"
 * and literal addresses return before any channel is opened. Other names start a query whose
 * callback fills an Answer on the caller's stack, while a poll loop drives the channel until that
 * Answer is done or the deadline passes. A channel lives for a single lookup; only the library's
 * initialisation is shared between calls. Failures leave as exceptions made by SocketFailure.
 */
#include "SystemResolver.h"

#include "AsciiText.h"
#include "ChannelSockets.h"
#include "PollRetrying.h"
#include "SocketErrors.h"

#include <algorithm>
#include <ares.h>
#include <arpa/inet.h>
#include <cerrno>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <vector>

namespace pinpost::lookup {

namespace {

using SteadyClock = std::chrono::steady_clock;

// How long one query waits for a name server before it asks again, at most.
constexpr std::chrono::milliseconds kQueryTimeout{2000};

// Filled by the callback and watched by the poll loop. `status` starts as success, so it means
// nothing until `done` is set.
struct Answer {
    bool done = false;
    int status = ARES_SUCCESS;
    std::uint32_t address = 0;
};

// Called by c-ares, with `arg` being the Answer given to ares_getaddrinfo. The result belongs to
// this callback, which has to free it.
void OnAddresses(void* arg, int status, int /*timeouts*/, ares_addrinfo* result) {
    auto& answer = *static_cast<Answer*>(arg);
    answer.done = true;
    answer.status = status;
    if (status == ARES_SUCCESS) {
        // A successful reply may still hold no IPv4 node; this status then stands and the caller
        // sees 11004.
        answer.status = ARES_ENODATA;
        // No fallback to further addresses: the first one is the one.
        for (const ares_addrinfo_node* node = result ? result->nodes : nullptr; node != nullptr;
             node = node->ai_next) {
            if (node->ai_family == AF_INET && node->ai_addr != nullptr) {
                answer.address =
                    ntohl(reinterpret_cast<const sockaddr_in*>(node->ai_addr)->sin_addr.s_addr);
                answer.status = ARES_SUCCESS;
                break;
            }
        }
    }
    if (result != nullptr)
        ares_freeaddrinfo(result);
}

struct ChannelCloser {
    void operator()(ares_channel channel) const { ares_destroy(channel); }
};
using Channel = std::unique_ptr<std::remove_pointer_t<ares_channel>, ChannelCloser>;

Channel OpenChannel(const std::string& nameServers, std::chrono::milliseconds timeout) {
    // Runs once per process. A failure is remembered too, so later lookups throw the same error
    // without trying again.
    static const int initialised = ares_library_init(ARES_LIB_INIT_ALL);
    if (initialised != ARES_SUCCESS)
        throw SocketFailure(WsaNumberFromAres(initialised));
    ares_options options{};
    // A lookup time-out of 500 ms is used as it is, 10 s is cut to 2000 ms, and 0 is raised to 1
    // ms.
    options.timeout =
        static_cast<int>(std::clamp(timeout, std::chrono::milliseconds(1), kQueryTimeout).count());
    options.tries = 2;
    ares_channel channel = nullptr;
    // c-ares reads only the option fields named in this mask; a new field set above also needs its
    // flag here.
    const int status = ares_init_options(&channel, &options, ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES);
    if (status != ARES_SUCCESS)
        throw SocketFailure(WsaNumberFromAres(status));
    // Taken into ownership before the servers are set, so that the throw below still destroys the
    // channel.
    Channel owned(channel);
    if (!nameServers.empty()) {
        const int set = ares_set_servers_ports_csv(channel, nameServers.c_str());
        if (set != ARES_SUCCESS)
            throw SocketFailure(WsaNumberFromAres(set));
    }
    return owned;
}

// Drives the channel's sockets until the answer is in or the deadline has passed.
void RunUntilAnswered(ares_channel channel, const Answer& answer,
                      SteadyClock::time_point deadline) {
    // The answer can already be in on entry, since c-ares may call back from within
    // ares_getaddrinfo; then nothing is polled.
    while (!answer.done) {
        const auto left = TimeLeft(deadline);
        if (left.count() == 0)
            throw SocketFailure(wsa::kTryAgain);
        std::vector<pollfd> entries = ares::ChannelPollEntries(channel);
        timeval most{static_cast<time_t>(left.count() / 1000),
                     static_cast<suseconds_t>(left.count() % 1000 * 1000)};
        timeval wait{};
        ares_timeout(channel, &most, &wait);
        // Rounded up to whole milliseconds: 300 µs waits 1 ms, where rounding down would give 0
        // and make the loop spin.
        const int waitMs = static_cast<int>(wait.tv_sec * 1000 + (wait.tv_usec + 999) / 1000);
        const int ready =
            PollRetrying(entries.data(), entries.size(), std::chrono::milliseconds(waitMs));
        if (ready < 0)
            throw SocketFailure(WsaNumberFromErrno(errno));
        ares::ProcessPolled(channel, entries, ready);
    }
}

} // namespace

std::uint32_t SystemResolver::ResolveIpv4(const std::string& host,
                                          std::chrono::milliseconds timeout) const {
    // INADDR_LOOPBACK is already in host byte order, so it is not converted.
    if (ascii::EqualsIgnoreCase(host, "localhost"))
        return INADDR_LOOPBACK;
    in_addr literal{};
    // inet_pton accepts only the full four-part form; a short form such as "127.1" goes on to the
    // lookup.
    if (inet_pton(AF_INET, host.c_str(), &literal) == 1)
        return ntohl(literal.s_addr);
    // A name with a NUL inside cannot be asked for; cut, it would be another name.
    if (host.find('\0') != std::string::npos || host.empty())
        throw SocketFailure(wsa::kHostNotFound);

    // Fixed before the channel is opened, so setup time counts against the time-out.
    const auto deadline = SteadyClock::now() + timeout;
    // Declared before the channel: destroying an unfinished channel still calls back into it.
    Answer answer;
    const Channel channel = OpenChannel(m_nameServers, timeout);
    ares_addrinfo_hints hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    ares_getaddrinfo(channel.get(), host.c_str(), nullptr, &hints, OnAddresses, &answer);
    RunUntilAnswered(channel.get(), answer, deadline);
    if (answer.status != ARES_SUCCESS)
        throw SocketFailure(WsaNumberFromAres(answer.status));
    return answer.address;
}

} // namespace pinpost::lookup
