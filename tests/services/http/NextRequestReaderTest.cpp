// What a worker reads from a kept connection while it watches for the next request: whole
// requests in the order sent, and everything else (a request not yet whole, the end of what the
// client sends, a head too long) left for the connection loop.

#include "NextRequestReader.h"

#include <atomic>
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace pinpost::http {
namespace {

using namespace std::chrono_literals;
using Clock = NextRequestReader::Clock;

constexpr std::size_t kMaxHead = 200;
constexpr std::size_t kMaxBody = 100;

std::string Get(const std::string& path, const std::string& more = "") {
    return "GET " + path + " HTTP/1.1\r\nHost: localhost\r\n" + more + "\r\n";
}

// A connected pair: the reader's end and the client's.
class Wire {
public:
    Wire() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds), 0); }
    ~Wire() {
        close(m_fds[0]);
        close(m_fds[1]);
    }
    Wire(const Wire&) = delete;
    Wire& operator=(const Wire&) = delete;

    int Server() const { return m_fds[0]; }
    void Send(const std::string& bytes) const {
        ASSERT_EQ(send(m_fds[1], bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    void FinishSending() const { shutdown(m_fds[1], SHUT_WR); }

private:
    int m_fds[2] = {-1, -1};
};

struct ReadCase {
    const char* name;
    std::string sent;
    bool finished = false; // the client shut down its sending side after `sent`
    std::vector<std::string> requests;
    std::string left; // for the loop
    bool peerDone = false;
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class NextRequestReaderTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(NextRequestReaderTest, TakesWholeRequestsInOrderAndLeavesTheRest) {
    const ReadCase& c = GetParam();
    Wire wire;
    wire.Send(c.sent);
    if (c.finished)
        wire.FinishSending();
    NextRequestReader reader(wire.Server(), kMaxHead, kMaxBody);
    std::vector<std::string> taken;
    while (auto request = reader.Next(Clock::now() + 20ms, [] { return false; }))
        taken.push_back(std::move(*request));
    EXPECT_EQ(taken, c.requests);
    EXPECT_EQ(reader.PeerDone(), c.peerDone);
    EXPECT_FALSE(reader.Failed());
    EXPECT_EQ(reader.ReceivingSince().has_value(), !c.left.empty());
    EXPECT_EQ(reader.TakeReceived(), c.left);
}

const std::string kPost = "POST /form HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello";

INSTANTIATE_TEST_SUITE_P(
    Cases, NextRequestReaderTest,
    ::testing::Values(
        ReadCase{"one", Get("/a"), false, {Get("/a")}, "", false},
        ReadCase{"pipelined",
                 Get("/a") + kPost + Get("/c"),
                 false,
                 {Get("/a"), kPost, Get("/c")},
                 "",
                 false},
        ReadCase{"range dropped", Get("/a", "Range: bytes=0-1\r\n"), false, {Get("/a")}, "", false},
        ReadCase{"half a head", "GET /a HTTP/1.1\r\nHo", false, {}, "GET /a HTTP/1.1\r\nHo", false},
        ReadCase{"body not yet whole",
                 kPost.substr(0, kPost.size() - 2),
                 false,
                 {},
                 kPost.substr(0, kPost.size() - 2),
                 false},
        ReadCase{"whole then half", Get("/a") + "GET /b", false, {Get("/a")}, "GET /b", false},
        ReadCase{"finished after a request", Get("/a"), true, {}, Get("/a"), true},
        ReadCase{"finished mid-request", "GET /a", true, {}, "GET /a", true},
        ReadCase{"head too long",
                 std::string(kMaxHead + 50, 'x'),
                 false,
                 {},
                 std::string(kMaxHead + 50, 'x'),
                 false}));

TEST(NextRequestReader, ARequestThatArrivesWhileItWatchesIsTakenAtOnce) {
    Wire wire;
    NextRequestReader reader(wire.Server(), kMaxHead, kMaxBody);
    std::thread client([&wire] {
        std::this_thread::sleep_for(30ms);
        wire.Send("GET /late HTTP/1.1\r\n");
        std::this_thread::sleep_for(30ms);
        wire.Send("Host: localhost\r\n\r\n");
    });
    const auto began = Clock::now();
    const auto request = reader.Next(began + 60s, [] { return false; });
    const auto watched = Clock::now() - began;
    client.join();
    EXPECT_EQ(request, Get("/late"));
    // Taken as it came, in two parts, not at the end of the watch.
    EXPECT_LT(watched, 30s);
}

TEST(NextRequestReader, GivesWayWhenAnotherJobWaitsLeavingWhatItReadToTheLoop) {
    Wire wire;
    NextRequestReader reader(wire.Server(), kMaxHead, kMaxBody);
    bool anotherWaits = false;
    const auto giveWay = [&anotherWaits] { return anotherWaits; };
    wire.Send(Get("/a") + Get("/b"));
    EXPECT_EQ(reader.Next(Clock::now() + 1s, giveWay), Get("/a"));
    // /b is read already and whole, yet the loop queues it behind the other job.
    anotherWaits = true;
    EXPECT_EQ(reader.Next(Clock::now() + 1s, giveWay), std::nullopt);
    EXPECT_EQ(reader.TakeReceived(), Get("/b"));
}

TEST(NextRequestReader, StopsWatchingAnIdleConnectionOnceAnotherJobWaits) {
    // Told by a flag it looks at now and then, and by a descriptor it waits on as well.
    for (const bool withDescriptor : {false, true}) {
        Wire wire;
        const int alarm = eventfd(0, EFD_CLOEXEC);
        NextRequestReader reader(wire.Server(), kMaxHead, kMaxBody, "",
                                 withDescriptor ? alarm : -1);
        std::atomic<bool> anotherWaits{false};
        std::thread loop([&anotherWaits, alarm] {
            std::this_thread::sleep_for(30ms);
            anotherWaits = true;
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = write(alarm, &one, sizeof one);
        });
        const auto began = Clock::now();
        const auto request =
            reader.Next(began + 60s, [&anotherWaits] { return anotherWaits.load(); });
        const auto watched = Clock::now() - began;
        loop.join();
        close(alarm);
        EXPECT_EQ(request, std::nullopt);
        // Not the whole minute: the worker goes to the job that waits.
        EXPECT_LT(watched, 30s) << (withDescriptor ? "with" : "without") << " the descriptor";
    }
}

} // namespace
} // namespace pinpost::http
