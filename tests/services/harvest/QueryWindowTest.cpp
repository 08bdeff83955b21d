// The harvest's window of queries outstanding: a loss halves it, once for the queries lost
// together and never below a quarter; it grows back after a first try's timeout with no loss,
// quickly to three quarters of what it was, then a query a timeout.
// Against a name server that holds only a few queries and drops the rest, as a full receive
// buffer does, the harvest loses few once it has seen the first losses, and goes back to all
// its queries once the server keeps up.

#include "QueryWindow.h"

#include "Harvester.h"
#include "Loopback.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <deque>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace pinpost::harvest {
namespace {

using namespace std::chrono_literals;
using Clock = QueryWindow::Clock;

TEST(QueryWindow, ALossHalvesItOnceAWindowAndItGrowsBackAfterTheHold) {
    // Events: 'a' an answer, 'l' a loss, '+' the hold's time passing.
    struct Case {
        std::string events;
        std::size_t size; // after them, the most being 100
    };
    const std::string answers52(52, 'a'); // grows 50 by 1, and is a window's worth for 51
    const std::string many(2000, 'a');    // grows 50 past 75
    const Case cases[] = {
        {"", 100},
        {"aaaa", 100},         // never above the most
        {"l", 50},             // halved
        {"lll", 50},           // the queries lost to the same overflow: one cut
        {"l" + answers52, 50}, // held: no growth before a timeout has passed
        {"l+", 50},
        {"ll+l", 50},
        {"l+" + answers52, 51},  // then a query a window's worth of answers
        {"l+" + many + "a", 76}, // to three quarters of 100, then a query a timeout
        {"l+" + many + "+a", 77},
        {"l+" + many + "+a+a+a", 79},
        {"l+" + answers52 + "l", 25},                              // a second overflow
        {"l+" + answers52 + "l" + std::string(30, 'a') + "l", 25}, // never below a quarter
        {"l+" + answers52 + "l+" + many + "a", 39}, // three quarters of 51, then a query
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        QueryWindow window(100, 2s);
        Clock::time_point now{};
        for (const char event : c.events)
            if (event == '+')
                now += 2s;
            else if (event == 'a')
                window.Answered(now);
            else
                window.Lost(now);
        EXPECT_EQ(window.Size(), c.size) << "case " << i;
        EXPECT_TRUE(window.Allows(c.size - 2, 2) && !window.Allows(c.size - 1, 2)) << "case " << i;
    }
}

// A name server on a loopback port that holds at most `capacity` queries (until it has seen
// `limitedFor` of them, then any number) and drops the rest unread, as a full receive buffer
// does; it answers the oldest held query every `pace`, "no such name".
class QueueingServer {
public:
    QueueingServer(std::size_t capacity, std::size_t limitedFor, std::chrono::microseconds pace)
        : m_capacity(capacity), m_limitedFor(limitedFor), m_pace(pace) {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const int buffer = 1 << 20;
        setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        m_port = testsupport::BindLoopback(m_fd);
        EXPECT_NE(m_port, 0u) << "cannot bind a loopback UDP port";
        m_thread = std::thread([this] { Serve(); });
    }
    ~QueueingServer() {
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }
    QueueingServer(const QueueingServer&) = delete;
    QueueingServer& operator=(const QueueingServer&) = delete;

    std::string Servers() const { return "127.0.0.1:" + std::to_string(m_port); }
    // Dropped among the queries received after the first `first`.
    std::size_t DroppedAfter(std::size_t first) const {
        const std::lock_guard lock(m_mutex);
        return static_cast<std::size_t>(
            std::count_if(m_droppedAt.begin(), m_droppedAt.end(),
                          [first](std::size_t at) { return at >= first; }));
    }
    // The most queries held at once once the limit was lifted.
    std::size_t MostHeldAfterTheLimit() const { return m_mostHeldAfter.load(); }

private:
    struct Query {
        std::vector<unsigned char> bytes;
        sockaddr_storage from;
        socklen_t fromLength;
    };

    void Serve() {
        std::deque<Query> held;
        std::size_t received = 0;
        Clock::time_point nextAnswer = Clock::now();
        while (!m_stop) {
            pollfd entry{m_fd, POLLIN, 0};
            poll(&entry, 1, held.empty() ? 20 : 0);
            for (;;) {
                Query query{std::vector<unsigned char>(512), {}, sizeof(sockaddr_storage)};
                const ssize_t got =
                    recvfrom(m_fd, query.bytes.data(), query.bytes.size(), 0,
                             reinterpret_cast<sockaddr*>(&query.from), &query.fromLength);
                if (got < 12)
                    break;
                query.bytes.resize(static_cast<std::size_t>(got));
                const std::size_t at = received++;
                const bool limited = at < m_limitedFor;
                if (limited && held.size() >= m_capacity) {
                    const std::lock_guard lock(m_mutex);
                    m_droppedAt.push_back(at);
                    continue;
                }
                held.push_back(std::move(query));
                if (!limited)
                    m_mostHeldAfter = std::max(m_mostHeldAfter.load(), held.size());
            }
            const Clock::time_point now = Clock::now();
            if (held.empty() || now < nextAnswer) {
                std::this_thread::sleep_for(held.empty() ? 0us : nextAnswer - now);
                continue;
            }
            Query& query = held.front();
            query.bytes[2] |= 0x84; // an authoritative answer
            query.bytes[3] = 0x03;  // NXDOMAIN
            sendto(m_fd, query.bytes.data(), query.bytes.size(), 0,
                   reinterpret_cast<sockaddr*>(&query.from), query.fromLength);
            held.pop_front();
            nextAnswer = std::max(nextAnswer + m_pace, now - m_pace);
        }
    }

    std::size_t m_capacity, m_limitedFor;
    std::chrono::microseconds m_pace;
    int m_fd = -1;
    unsigned m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<std::size_t> m_mostHeldAfter{0};
    mutable std::mutex m_mutex;
    std::vector<std::size_t> m_droppedAt; // the received query's place in the order
    std::thread m_thread;
};

TEST(QueryWindow, AHarvestLosesFewQueriesToAFullServerAndUsesItsWholeWindowOnceItKeepsUp) {
    constexpr unsigned kNames = 8000;
    struct Case {
        std::size_t limitedFor;     // queries before the server holds any number
        std::size_t leastHeldAfter; // of the 100 queries that 50 names in flight allow
    };
    // Until it has seen its first losses (a timeout after them), a harvest loses about 200 of
    // its first 4,000 queries to this server whatever it does. After that, each time its window
    // grows past what the server holds, a few are lost again, more often the longer a busy
    // machine stretches the run; so the losses after are weighed against those before, in the
    // same run: with the window never cut, more than before (218 to 271); with it, half at
    // most. Once the server keeps up, the window grows a query a timeout from about 25 (the
    // server held 30), to over 40 by the end.
    const Case cases[] = {
        {static_cast<std::size_t>(-1), 0},
        {4000, 36},
    };
    for (const Case& c : cases) {
        QueueingServer server(30, c.limitedFor, 100us);
        Harvester harvester(
            HarvestSettings{server.Servers(), 0, 50, 8, std::chrono::milliseconds(50)});
        unsigned started = 0;
        const HarvestCounts counts = harvester.Run(
            [&](std::string& name) {
                name = "n" + std::to_string(started) + ".example";
                return started++ < kNames;
            },
            [](std::vector<store::Sighting>& found) { found.clear(); }, {});
        EXPECT_EQ(counts.without, kNames) << "every name answered, limited for " << c.limitedFor;
        const std::size_t lostAfter = server.DroppedAfter(4000);
        const std::size_t lostBefore = server.DroppedAfter(0) - lostAfter;
        EXPECT_LE(2 * lostAfter, lostBefore)
            << lostBefore << " lost in the first 4,000 queries, limited for " << c.limitedFor;
        EXPECT_GE(server.MostHeldAfterTheLimit(), c.leastHeldAfter)
            << "limited for " << c.limitedFor;
    }
}

} // namespace
} // namespace pinpost::harvest
