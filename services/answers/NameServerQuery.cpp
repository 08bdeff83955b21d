/*
 * Sends one forward or reverse look-up through c-ares and waits for it on the calling thread. Each
 * look-up opens its own channel, starts a query on it and lets RunUntil drive the sockets until
 * the callback marks the answer done or the deadline passes. The callback writes through a pointer
 * into an answer struct on the caller's stack, so that struct must outlive the channel. Look-ups
 * share no state but the one-time initialisation of the library.
 */
#include "NameServerQuery.h"

#include "ChannelSockets.h"

#include <algorithm>
#include <ares.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <vector>

namespace pinpost::answers {

namespace {

using Clock = std::chrono::steady_clock;

// ares_destroy ends a query still open by calling its callback with an error status, so closing a
// channel can write to the answer once more.
struct ChannelCloser {
    void operator()(ares_channel channel) const { ares_destroy(channel); }
};
using Channel = std::unique_ptr<std::remove_pointer_t<ares_channel>, ChannelCloser>;

// A channel to the given servers; none when c-ares cannot make one or read the list.
Channel OpenChannel(const std::string& nameServers, std::chrono::milliseconds timeout) {
    // Initialised once even when several threads arrive together; the result is kept, so a failure
    // here makes later look-ups give nothing too.
    static const int initialised = ares_library_init(ARES_LIB_INIT_ALL);
    if (initialised != ARES_SUCCESS)
        return nullptr;
    // A time-out of 3000 ms gives 1500 ms as the time for a try; the lower bound of 1 keeps a
    // time-out of 1 ms from being halved to 0.
    ares_options options{};
    // Two tries within the time-out; the deadline below holds in any case.
    options.timeout = static_cast<int>(std::max<long>(timeout.count() / 2, 1));
    options.tries = 2;
    ares_channel channel = nullptr;
    if (ares_init_options(&channel, &options, ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES) != ARES_SUCCESS)
        return nullptr;
    // Owned before the server list is read, so the channel is freed when c-ares refuses the list.
    Channel owned(channel);
    if (ares_set_servers_ports_csv(channel, nameServers.c_str()) != ARES_SUCCESS)
        return nullptr;
    return owned;
}

// Drives the channel's sockets until `done` or the deadline.
void RunUntil(ares_channel channel, const bool& done, Clock::time_point deadline) {
    while (!done) {
        // Worked out anew each round, so replies and signals cannot stretch the wait past the
        // deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return;
        std::vector<pollfd> entries = ares::ChannelPollEntries(channel);
        // The longest wait allowed: 2500 ms left becomes 2 s and 500000 µs. ares_timeout picks
        // this or the channel's next retry time, whichever comes sooner.
        timeval most{static_cast<time_t>(left.count() / 1000),
                     static_cast<suseconds_t>(left.count() % 1000 * 1000)};
        timeval wait{};
        ares_timeout(channel, &most, &wait);
        // Rounded up: 200 µs becomes 1 ms. Rounded down it would be 0, and the loop would spin
        // without waiting until the timer fell due.
        const int waitMs = static_cast<int>(wait.tv_sec * 1000 + (wait.tv_usec + 999) / 1000);
        const int ready = poll(entries.data(), entries.size(), waitMs);
        if (ready < 0 && errno != EINTR)
            return;
        ares::ProcessPolled(channel, entries, ready);
    }
}

// `done` says that the callback has run, after a failure too; `address` alone says whether there
// is a result.
struct AddressAnswer {
    bool done = false;
    std::optional<store::IpAddress> address;
};

void OnAddresses(void* arg, int status, int /*timeouts*/, ares_addrinfo* result) {
    auto& answer = *static_cast<AddressAnswer*>(arg);
    answer.done = true;
    std::optional<store::IpAddress> v6;
    for (const ares_addrinfo_node* node =
             status == ARES_SUCCESS && result != nullptr ? result->nodes : nullptr;
         node != nullptr && !answer.address; node = node->ai_next)
        if (node->ai_family == AF_INET)
            answer.address =
                store::IpAddress(reinterpret_cast<const sockaddr_in*>(node->ai_addr)->sin_addr);
        else if (node->ai_family == AF_INET6 && !v6)
            v6 = store::IpAddress(reinterpret_cast<const sockaddr_in6*>(node->ai_addr)->sin6_addr);
    if (!answer.address)
        answer.address = v6;
    if (result != nullptr)
        ares_freeaddrinfo(result);
}

struct NameAnswer {
    bool done = false;
    std::optional<std::string> name;
};

void OnHost(void* arg, int status, int /*timeouts*/, hostent* host) {
    auto& answer = *static_cast<NameAnswer*>(arg);
    answer.done = true;
    // The hostent belongs to c-ares and is gone after the callback, so the name is copied.
    if (status == ARES_SUCCESS && host != nullptr && host->h_name != nullptr)
        answer.name = host->h_name;
}

} // namespace

std::optional<store::IpAddress> AskNameServersForAddress(const std::string& nameServers,
                                                         std::string_view name,
                                                         std::chrono::milliseconds timeout) {
    // Taken before the channel is opened, so that setting it up counts against the time-out.
    const auto deadline = Clock::now() + timeout;
    // Declared before the channel: destroying an unfinished channel still calls back into it.
    AddressAnswer answer;
    const Channel channel = OpenChannel(nameServers, timeout);
    if (!channel)
        return std::nullopt;
    ares_addrinfo_hints hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    const std::string text(name);
    // The callback may run before this call returns, for instance for a name in the hosts file;
    // `done` is then already true and RunUntil does not poll.
    ares_getaddrinfo(channel.get(), text.c_str(), nullptr, &hints, OnAddresses, &answer);
    RunUntil(channel.get(), answer.done, deadline);
    return answer.address;
}

std::optional<std::string> AskNameServersForName(const std::string& nameServers,
                                                 const store::IpAddress& address,
                                                 std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // Must stay above the channel, as in AskNameServersForAddress, since locals are destroyed in
    // reverse order.
    NameAnswer answer;
    const Channel channel = OpenChannel(nameServers, timeout);
    if (!channel)
        return std::nullopt;
    if (address.IsV4()) {
        const in_addr v4 = address.V4();
        ares_gethostbyaddr(channel.get(), &v4, sizeof v4, AF_INET, OnHost, &answer);
    } else {
        const in6_addr v6 = address.V6();
        ares_gethostbyaddr(channel.get(), &v6, sizeof v6, AF_INET6, OnHost, &answer);
    }
    RunUntil(channel.get(), answer.done, deadline);
    return answer.name;
}

} // namespace pinpost::answers
