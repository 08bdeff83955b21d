// pinpostd's services under slow, idle and crowding clients: small limits (two workers, a
// two-second request deadline, a few connections) so that each attack takes seconds, with a
// well-behaved client asking its fresh question while the attackers hold on.

#include "HostileClient.h"
#include "LookupBackend.h"
#include "PollRetrying.h"
#include "RawHttp.h"
#include "ServiceHost.h"
#include "TestFolder.h"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace pinpost::answers {
namespace {

using namespace std::chrono_literals;
using testsupport::ClosedByPeer;
using testsupport::ConnectFrom;
using testsupport::RawExchange;
using testsupport::RunTrickle;
using testsupport::Trickle;

enum Service { kNames = 0, kReverse = 2 };

http::ServerLimits SmallLimits() {
    http::ServerLimits limits;
    limits.workers = 2;
    limits.requestTimeout = 2s;
    limits.idleTimeout = 1s;
    limits.maxConnections = 12;
    limits.maxConnectionsPerAddress = 4;
    return limits;
}

std::string FormRequest(const std::string& value) {
    const std::string body = "--b\r\nContent-Disposition: form-data; name=\"DOMAINNAME\"\r\n\r\n" +
                             value + "\r\n--b--\r\n";
    return "POST /hostname-ip HTTP/1.1\r\nHost: localhost\r\nContent-Type: multipart/form-data; "
           "boundary=b\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The services in this process, answering from a hosts file of their own.
class SmallService : public ::testing::Test {
protected:
    // First: made before and removed after all that uses it.
    testsupport::TestFolder folder{"pinpostd-attack"};

    void SetUp() override {
        hostsPath = folder.Path("hosts");
        std::ofstream(hostsPath) << "127.0.0.1 localhost pinpost-test-host\n";
        Make(SmallLimits());
    }

    void Make(const http::ServerLimits& limits) {
        host.reset();
        host = std::make_unique<ServiceHost>(
            std::make_shared<const LookupBackend>(nullptr, nullptr, CountryNames(), hostsPath,
                                                  Resolver::None()),
            limits);
        host->Bind({"127.0.0.1", 0}, {"127.0.0.1", 0}, {"127.0.0.1", 0});
    }

    int Port(Service service) const { return host->Bound()[service].port; }

    // A fresh connection from 127.0.0.1 with a whole request, its answer awaited a few seconds.
    bool WellBehavedClientIsAnswered(Service service) const {
        if (service == kNames) {
            const auto answer =
                RawExchange("127.0.0.1", Port(kNames), FormRequest("localhost"), {.timeout = 3s});
            return answer.status == 200 &&
                   answer.bytes.find("ipaddress=127.0.0.1\"") != std::string::npos;
        }
        const auto answer = RawExchange(
            "127.0.0.1", Port(kReverse),
            "GET /reverse_ip/127.0.0.1 HTTP/1.1\r\nHost: localhost\r\n\r\n", {.timeout = 3s});
        return answer.status == 200 && answer.bytes.find("pinpost-test-host") != std::string::npos;
    }

    std::string hostsPath;
    std::unique_ptr<ServiceHost> host;
};

struct AttackCase {
    const char* name;
    Service service;
    int clients; // each from one of 127.0.0.2, .3 and .4 in turn
    bool idle;   // connect and send nothing; else trickle `prefix` then `drip`
    std::string prefix;
    std::string drip;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const AttackCase& c, std::ostream* out) {
    *out << c.name;
}

class SmallServiceUnderAttack : public SmallService,
                                public ::testing::WithParamInterface<AttackCase> {};

TEST_P(SmallServiceUnderAttack, WellBehavedClientIsAnsweredAndTheAttackersAreCutOff) {
    const AttackCase& attack = GetParam();
    host->Start();
    std::atomic<int> cutOff{0};
    std::vector<std::thread> attackers;
    for (int i = 0; i < attack.clients; ++i) {
        const std::string from = "127.0.0." + std::to_string(2 + i % 3);
        attackers.emplace_back([&, from] {
            if (attack.idle) {
                const int fd = ConnectFrom(from, "127.0.0.1", Port(attack.service));
                if (fd >= 0 && ClosedByPeer(fd, 6s))
                    ++cutOff;
                close(fd);
                return;
            }
            const Trickle trickle{.from = from, .prefix = attack.prefix, .drip = attack.drip};
            if (RunTrickle("127.0.0.1", Port(attack.service), trickle).closedByServer)
                ++cutOff;
        });
    }
    std::this_thread::sleep_for(300ms); // the attackers take hold
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(WellBehavedClientIsAnswered(attack.service)) << "request " << i;
    for (auto& attacker : attackers)
        attacker.join();
    // However steadily they send, none holds on past the deadline of a whole request.
    EXPECT_EQ(cutOff, attack.clients);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SmallServiceUnderAttack,
    ::testing::Values(
        AttackCase{"Slowloris", kReverse, 6, false,
                   "GET /reverse_ip/127.0.0.1 HTTP/1.1\r\nHost: localhost\r\n", "X-a: b\r\n"},
        AttackCase{
            "SlowBody", kNames, 6, false,
            "POST /hostname-ip HTTP/1.1\r\nHost: localhost\r\nContent-Type: multipart/form-data; "
            "boundary=b\r\nContent-Length: 1000\r\n\r\n",
            "x"},
        AttackCase{"IdleConnectionsBeyondTheLimit", kReverse, 20, true, "", ""},
        AttackCase{"IdleConnectionsToTheNameService", kNames, 20, true, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SmallService, OneAddressGetsABoundedShareOfConnections) {
    host->Start();
    // Four connections mid-request from one address fill its share.
    std::atomic<int> cutOff{0};
    std::vector<std::thread> holders;
    for (int i = 0; i < 4; ++i) {
        holders.emplace_back([this, &cutOff] {
            // Giving up before the request deadline: only making room cuts them off.
            const Trickle trickle{.from = "127.0.0.2",
                                  .prefix = "GET / HTTP/1.1\r\n",
                                  .drip = "X: y\r\n",
                                  .budget = 1500ms};
            if (RunTrickle("127.0.0.1", Port(kReverse), trickle).closedByServer)
                ++cutOff;
        });
    }
    std::this_thread::sleep_for(300ms);
    // A fifth is let in, and the oldest of the four makes room for it.
    const int fifth = ConnectFrom("127.0.0.2", "127.0.0.1", Port(kReverse));
    ASSERT_GE(fifth, 0);
    const bool refused = ClosedByPeer(fifth, 300ms);
    const std::string request = "GET /reverse_ip/127.0.0.1 HTTP/1.1\r\nHost: localhost\r\n\r\n";
    send(fifth, request.data(), request.size(), MSG_NOSIGNAL);
    pollfd ready{fifth, POLLIN, 0};
    char head[64] = {};
    const ssize_t got = poll(&ready, 1, 3000) > 0 ? recv(fifth, head, sizeof head, 0) : 0;
    const std::string answer(head, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    EXPECT_FALSE(refused);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << answer;
    // Another address of the same machine is let in the same way, while the fifth stays: the
    // address holding the most gives up its oldest.
    EXPECT_TRUE(WellBehavedClientIsAnswered(kReverse));
    close(fifth);
    for (auto& holder : holders)
        holder.join();
    EXPECT_EQ(cutOff, 2);
}

TEST_F(SmallService, ManyLargeUnfinishedHeadsStayWithinTheBudget) {
    http::ServerLimits limits = SmallLimits();
    limits.requestTimeout = 5s; // longer than the attackers try: only the budget cuts them
    limits.maxBufferedBytes = 16 * 1024;
    Make(limits);
    host->Start();
    std::atomic<int> cutOff{0};
    std::vector<std::thread> attackers;
    for (int i = 0; i < 3; ++i) {
        attackers.emplace_back([&, i] {
            const Trickle trickle{
                .from = "127.0.0." + std::to_string(2 + i),
                .prefix = "GET / HTTP/1.1\r\nX-Filler: " + std::string(8000, 'a') + "\r\n",
                .drip = "X: y\r\n",
                .budget = 3s};
            if (RunTrickle("127.0.0.1", Port(kReverse), trickle).closedByServer)
                ++cutOff;
        });
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(WellBehavedClientIsAnswered(kReverse));
    for (auto& attacker : attackers)
        attacker.join();
    // Three heads of 8 KB do not fit in 16 KB: one was dropped to make room.
    EXPECT_GE(cutOff, 1);
}

TEST_F(SmallService, BurstOfConnectsWaitsInTheQueueUntilServed) {
    Make(http::ServerLimits()); // room for the whole burst from one address
    // Not started yet: nothing accepts, so every connect must fit in the listening queue.
    constexpr int kBurst = 200;
    std::vector<int> clients;
    for (int i = 0; i < kBurst; ++i) {
        clients.push_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(static_cast<std::uint16_t>(Port(kReverse)));
        peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(clients.back(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    }
    int connected = 0;
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    for (const int fd : clients) {
        int error = -1;
        socklen_t length = sizeof error;
        if (WaitUntil(fd, POLLOUT, deadline) &&
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
            ++connected;
    }
    EXPECT_EQ(connected, kBurst);
    host->Start();
    const std::string request = "GET /reverse_ip/127.0.0.1 HTTP/1.1\r\nHost: localhost\r\n\r\n";
    for (const int fd : clients)
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    EXPECT_EQ(testsupport::CountAnswered(clients, std::chrono::steady_clock::now() + 10s), kBurst);
}

} // namespace
} // namespace pinpost::answers
