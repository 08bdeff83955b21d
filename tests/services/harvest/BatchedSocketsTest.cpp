// The harvest's sockets under c-ares: answers that came in a burst are handed on a few at a
// time, with the sends between, and none is left behind, even those already taken from the
// system.

#include "BatchedSockets.h"

#include "ChannelSockets.h"
#include "Loopback.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace pinpost::harvest {
namespace {

// A name server of the test's own on a loopback port: it reads queries and answers each with
// its own question, "no such name".
class BurstServer {
public:
    BurstServer() {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        m_port = testsupport::BindLoopback(m_fd);
        EXPECT_NE(m_port, 0u) << "cannot bind a loopback UDP port";
    }
    ~BurstServer() { close(m_fd); }
    BurstServer(const BurstServer&) = delete;
    BurstServer& operator=(const BurstServer&) = delete;

    unsigned Port() const { return m_port; }

    // Reads `count` queries, then answers them all, one after another.
    void AnswerInOneBurst(std::size_t count) {
        struct Query {
            std::vector<unsigned char> bytes;
            sockaddr_storage from;
            socklen_t fromLength;
        };
        std::vector<Query> queries(count);
        for (Query& query : queries) {
            query.bytes.resize(512);
            query.fromLength = sizeof query.from;
            const ssize_t got =
                recvfrom(m_fd, query.bytes.data(), query.bytes.size(), 0,
                         reinterpret_cast<sockaddr*>(&query.from), &query.fromLength);
            ASSERT_GT(got, 12);
            query.bytes.resize(static_cast<std::size_t>(got));
        }
        for (Query& query : queries) {
            query.bytes[2] |= 0x84; // an authoritative answer
            query.bytes[3] = 0x03;  // NXDOMAIN
            // Delivered to the harvest's socket before sendto returns: over loopback, the
            // whole burst waits there once this loop ends.
            sendto(m_fd, query.bytes.data(), query.bytes.size(), 0,
                   reinterpret_cast<sockaddr*>(&query.from), query.fromLength);
        }
    }

private:
    int m_fd = -1;
    unsigned m_port = 0;
};

struct Channel {
    BatchedSockets sockets;
    ares_channel channel = nullptr;
    ~Channel() { ares_destroy(channel); }
};

void CountAnswer(void* answered, int /*status*/, int /*timeouts*/, unsigned char*, int) {
    ++*static_cast<int*>(answered);
}

TEST(BatchedSockets, AnswersInABurstAreHandedOnAFewBetweenSendsAndNoneIsLeft) {
    ASSERT_EQ(ares_library_init(ARES_LIB_INIT_ALL), ARES_SUCCESS);
    BurstServer server;
    Channel client;
    ares_options options{};
    options.timeout = 60000; // no query is asked again while the test runs
    options.tries = 1;
    ASSERT_EQ(ares_init_options(&client.channel, &options, ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES),
              ARES_SUCCESS);
    client.sockets.Attach(client.channel);
    ASSERT_EQ(ares_set_servers_ports_csv(client.channel,
                                         ("127.0.0.1:" + std::to_string(server.Port())).c_str()),
              ARES_SUCCESS);
    client.sockets.ReadAtMost(4);

    int answered = 0;
    for (int i = 0; i < 10; ++i)
        ares_query(client.channel, ("q" + std::to_string(i) + ".example").c_str(), ns_c_in, ns_t_a,
                   CountAnswer, &answered);
    client.sockets.Flush();
    server.AnswerInOneBurst(10);

    // Each round: what poll says, plus what was read and not handed on; then the sends.
    const auto round = [&] {
        std::vector<pollfd> entries = ares::ChannelPollEntries(client.channel);
        const bool unread = client.sockets.HasUnread();
        int ready = poll(entries.data(), entries.size(), unread ? 0 : 1000);
        if (unread)
            ready = std::max(ready, 0) + client.sockets.MarkUnread(entries);
        ares::ProcessPolled(client.channel, entries, ready);
        client.sockets.Flush();
    };
    round();
    EXPECT_EQ(answered, 4) << "at most 4 answers between two sends";
    EXPECT_TRUE(client.sockets.HasUnread()) << "the burst was read at once, 6 not handed on";
    round();
    EXPECT_EQ(answered, 8);
    round();
    EXPECT_EQ(answered, 10);
    EXPECT_FALSE(client.sockets.HasUnread());
}

} // namespace
} // namespace pinpost::harvest
