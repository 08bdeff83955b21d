#include "Harvester.h"

#include "BatchedSockets.h"
#include "ChannelSockets.h"
#include "DnsAnswers.h"
#include "Exception.h"
#include "QueryWindow.h"

#include <algorithm>
#include <ares.h>
#include <arpa/nameser.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <poll.h>

namespace pinpost::harvest {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Sightings are handed on in batches of about this many, or as often as this at the least,
// so that a slow harvest does not keep them long.
constexpr std::size_t kBatch = 1024;
constexpr Clock::duration kHandOnEvery = 500ms;
// A harvest held up (by the bound on names in flight) catches up at most this much at once, so
// that the rate holds over any stretch, not only over the whole run.
constexpr Clock::duration kMostCatchUp = 100ms;
constexpr Clock::duration kProgressEvery = 200ms;
// Answers handed to c-ares before the queries of the names they finished go out: a server
// answers the queries in flight in a burst, and, given the whole burst first, the harvest let
// its queries in flight fall to none before it asked again, the server idle meanwhile.
constexpr std::size_t kReadsBetweenSends = 32;

struct RunState;

struct NameState {
    RunState* run = nullptr;
    unsigned pending = 0; // its queries not yet answered or given up
    bool hasAddress = false;
    bool unanswered = false;
};

// What one Run is doing, for the callbacks: a state for each name in flight, taken from a pool
// as big as the bound on names in flight and given back when the name is finished.
struct RunState {
    std::vector<store::Sighting> found;
    HarvestCounts counts;
    std::size_t inFlight = 0;
    std::size_t queriesOutstanding = 0;
    QueryWindow window;
    std::vector<NameState> states;
    std::vector<NameState*> free;

    explicit RunState(QueryWindow queryWindow) : window(queryWindow) {}
};

void Finish(NameState& state, bool answered) {
    if (!answered)
        state.unanswered = true;
    if (--state.pending > 0)
        return;
    RunState& run = *state.run;
    run.free.push_back(&state);
    --run.inFlight;
    ++run.counts.names;
    if (state.hasAddress)
        ++run.counts.withAddresses;
    else if (state.unanswered)
        ++run.counts.unanswered;
    else
        ++run.counts.without;
}

void OnAnswer(void* arg, int status, int timeouts, unsigned char* answer, int length) {
    auto& state = *static_cast<NameState*>(arg);
    RunState& run = *state.run;
    --run.queriesOutstanding;
    if (timeouts > 0)
        run.window.Lost(Clock::now());
    else if (status != ARES_EDESTRUCTION && status != ARES_ECANCELLED)
        run.window.Answered(Clock::now());
    switch (status) {
    case ARES_SUCCESS: {
        std::vector<store::Sighting>& found = state.run->found;
        const std::size_t before = found.size();
        dnstap::ReadDnsAnswers(std::string_view(reinterpret_cast<const char*>(answer),
                                                static_cast<std::size_t>(length)),
                               std::time(nullptr), found);
        if (found.size() > before) {
            state.hasAddress = true;
            state.run->counts.sightings += found.size() - before;
        }
        Finish(state, true);
        return;
    }
    // The server answered: no such name, no address, or it will not say.
    case ARES_ENODATA:
    case ARES_ENOTFOUND:
    case ARES_ESERVFAIL:
    case ARES_EREFUSED:
    case ARES_EFORMERR:
    case ARES_ENOTIMP:
    case ARES_EBADNAME: // cannot be asked (a label over 63 bytes): no use asking again
    case ARES_EBADRESP:
        Finish(state, true);
        return;
    default: // ARES_ETIMEOUT, ARES_ECONNREFUSED, ARES_EDESTRUCTION ...
        Finish(state, false);
        return;
    }
}

} // namespace

struct Harvester::Channel {
    BatchedSockets sockets; // outlives the channel, which closes its sockets when destroyed
    ares_channel channel = nullptr;
    ~Channel() {
        if (channel)
            ares_destroy(channel);
    }
};

Harvester::Harvester(HarvestSettings settings)
    : m_settings(std::move(settings)), m_channel(std::make_unique<Channel>()) {
    static const int initialised = ares_library_init(ARES_LIB_INIT_ALL);
    if (initialised != ARES_SUCCESS)
        throw Exception(std::string("c-ares cannot start: ") + ares_strerror(initialised));
    ares_options options{};
    options.timeout =
        static_cast<int>(std::max<std::chrono::milliseconds::rep>(m_settings.timeout.count(), 1));
    options.tries = static_cast<int>(std::max(m_settings.tries, 1u));
    const int status =
        ares_init_options(&m_channel->channel, &options, ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES);
    if (status != ARES_SUCCESS)
        throw Exception(std::string("c-ares cannot start: ") + ares_strerror(status));
    m_channel->sockets.Attach(m_channel->channel);
    m_channel->sockets.ReadAtMost(kReadsBetweenSends);
    if (!m_settings.servers.empty()) {
        const int set = ares_set_servers_ports_csv(m_channel->channel, m_settings.servers.c_str());
        if (set != ARES_SUCCESS) {
            throw Exception("the resolver \"" + m_settings.servers +
                            "\" is no list of HOST[:PORT] addresses (" + ares_strerror(set) + ")");
        }
    }
}

Harvester::~Harvester() = default;

void Harvester::SendStarted() {
    m_channel->sockets.Flush();
}

HarvestCounts Harvester::Run(const NextName& next, const RecordSightings& record,
                             const HarvestProgress& progress) {
    ares_channel channel = m_channel->channel;
    const std::size_t mostInFlight = std::max(m_settings.mostInFlight, 1u);
    RunState run(QueryWindow(2 * mostInFlight, m_settings.timeout));
    run.states.resize(mostInFlight);
    for (NameState& state : run.states)
        run.free.push_back(&state);
    // Should handing on sightings or reading the list throw, the queries in flight are called
    // off while their states still stand: c-ares calls each one's callback.
    struct CancelLeftOver {
        ares_channel channel;
        const RunState& run;
        ~CancelLeftOver() {
            if (run.inFlight > 0)
                ares_cancel(channel);
        }
    } cancelLeftOver{channel, run};
    const auto interval = m_settings.namesPerSecond > 0
                              ? std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(1.0 / m_settings.namesPerSecond))
                              : Clock::duration::zero();
    bool more = true; // names may be left to start
    std::string name;
    Clock::time_point nextStart = Clock::now();
    Clock::time_point lastProgress = nextStart;
    Clock::time_point lastHandedOn = nextStart;

    while (more || run.inFlight > 0) {
        Clock::time_point now = Clock::now();
        // A name may start when its two queries fit the window as well.
        const auto mayStart = [&] {
            return more && run.inFlight < mostInFlight &&
                   run.window.Allows(run.queriesOutstanding, 2);
        };
        while (mayStart() && now >= nextStart) {
            if (!next(name)) {
                more = false;
                break;
            }
            NameState& state = *run.free.back();
            run.free.pop_back();
            state = NameState{&run, 2, false, false};
            ++run.inFlight;
            run.queriesOutstanding += 2;
            // Either may answer at once (a name c-ares cannot ask): the state is ready first.
            ares_query(channel, name.c_str(), ns_c_in, ns_t_a, OnAnswer, &state);
            ares_query(channel, name.c_str(), ns_c_in, ns_t_aaaa, OnAnswer, &state);
            if (interval != Clock::duration::zero())
                nextStart = std::max(nextStart + interval, now - kMostCatchUp);
        }
        if (run.found.size() >= kBatch ||
            (!run.found.empty() && now - lastHandedOn >= kHandOnEvery)) {
            record(run.found);
            lastHandedOn = now;
        }
        if (progress && now - lastProgress >= kProgressEvery) {
            progress(run.counts);
            lastProgress = now;
        }
        if (run.inFlight == 0 && !more)
            break;

        // Sleep until an answer comes, a query's time is up or the next name may start.
        Clock::duration most = 1s;
        if (mayStart())
            most = std::clamp<Clock::duration>(nextStart - now, Clock::duration::zero(), most);
        const auto mostMicros = std::chrono::duration_cast<std::chrono::microseconds>(most);
        timeval mostWait{static_cast<time_t>(mostMicros.count() / 1000000),
                         static_cast<suseconds_t>(mostMicros.count() % 1000000)};
        timeval wait{};
        const timeval* waitFor =
            run.inFlight > 0 ? ares_timeout(channel, &mostWait, &wait) : &mostWait;
        // The queries started or asked again since the last wait go out together.
        SendStarted();
        BatchedSockets& sockets = m_channel->sockets;
        std::vector<pollfd> entries = ares::ChannelPollEntries(channel);
        const bool unread = sockets.HasUnread(); // answers read, not yet handed on: no waiting
        const timespec timeout =
            unread ? timespec{0, 0} : timespec{waitFor->tv_sec, waitFor->tv_usec * 1000};
        int ready = ppoll(entries.data(), entries.size(), &timeout, nullptr);
        if (ready < 0 && errno != EINTR)
            throw Exception(std::string("the harvest cannot wait for answers: ") +
                            std::strerror(errno));
        if (unread)
            ready = std::max(ready, 0) + sockets.MarkUnread(entries);
        ares::ProcessPolled(channel, entries, ready);
    }
    if (!run.found.empty())
        record(run.found);
    if (progress)
        progress(run.counts);
    return run.counts;
}

} // namespace pinpost::harvest
