// How the connection loop hands requests to its workers: a request whose client has gone is
// dropped before it costs a worker, one client address holds no more than its share of the
// workers, and answers nobody reads count in the memory budget.

#include "ConnectionLoop.h"
#include "HostileClient.h"
#include "ListeningSocket.h"
#include "PollRetrying.h"
#include "RawHttp.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace pinpost::http {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testsupport::ConnectFrom;

std::string Get(const std::string& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
}

// A responder that records what it is asked; a request for /block waits until Release, one
// for /slow takes a moment. The last answer of a connection says it closes.
class Workbench {
public:
    explicit Workbench(std::size_t answerBytes = 2) : m_answerBytes(answerBytes) {}

    Answer Respond(std::string_view request, bool last) {
        const int now = ++m_running;
        {
            std::lock_guard lock(m_mutex);
            m_mostAtOnce = std::max(m_mostAtOnce, now);
            m_paths.emplace_back(request.substr(4, request.find(' ', 4) - 4));
        }
        if (request.starts_with("GET /block")) {
            std::unique_lock lock(m_mutex);
            m_released.wait(lock, [this] { return m_open; });
        }
        if (request.starts_with("GET /slow"))
            std::this_thread::sleep_for(50ms);
        --m_running;
        return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(m_answerBytes) + "\r\n" +
                    (last ? "Connection: close\r\n" : "") + "\r\n" +
                    std::string(m_answerBytes, 'k'),
                last};
    }

    void Release() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_released.notify_all();
    }

    // Waits (up to a few seconds) until `count` requests are being answered at once.
    bool WaitForRunning(int count) const {
        const auto until = Clock::now() + 5s;
        while (m_running < count && Clock::now() < until)
            std::this_thread::sleep_for(5ms);
        return m_running >= count;
    }

    // Waits (up to a few seconds) until `count` requests have been asked in all.
    bool WaitForAsked(std::size_t count) {
        const auto until = Clock::now() + 5s;
        while (Paths().size() < count && Clock::now() < until)
            std::this_thread::sleep_for(5ms);
        return Paths().size() >= count;
    }

    std::vector<std::string> Paths() {
        std::lock_guard lock(m_mutex);
        return m_paths;
    }
    int MostAtOnce() {
        std::lock_guard lock(m_mutex);
        return m_mostAtOnce;
    }

private:
    std::size_t m_answerBytes;
    std::atomic<int> m_running{0};
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_open = false;
    int m_mostAtOnce = 0;
    std::vector<std::string> m_paths;
};

class LoopAtWork : public ::testing::Test {
protected:
    // The responder lives in the fixture, made before the loop and so ended after it: the
    // loop's workers may still be answering when a test's own body has ended.
    Workbench& MakeBench(std::size_t answerBytes = 2) { return m_bench.emplace(answerBytes); }

    void Serve(const ServerLimits& limits, Workbench& bench) {
        const int listener = ListenOn("127.0.0.1", 0, port);
        ASSERT_GE(listener, 0);
        loop = std::make_unique<ConnectionLoop>(
            listener, limits, [&bench](std::string_view request, const Peer&, bool last) {
                return bench.Respond(request, last);
            });
        loop->Start();
    }

    // A connection from `from` that has sent `request`.
    int Send(const std::string& from, const std::string& request) const {
        const int fd = ConnectFrom(from, "127.0.0.1", port);
        EXPECT_GE(fd, 0);
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        return fd;
    }

    int port = 0;
    std::optional<Workbench> m_bench;
    std::unique_ptr<ConnectionLoop> loop;
};

// What arrives on `fd` until the server closes, `timeout` passes or `enough` bytes are in.
std::string ReadAll(int fd, std::chrono::milliseconds timeout,
                    std::size_t enough = std::string::npos) {
    std::string got;
    const auto until = Clock::now() + timeout;
    char chunk[64 * 1024];
    while (got.size() < enough && WaitUntil(fd, POLLIN, until)) {
        const ssize_t n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n <= 0)
            break;
        got.append(chunk, static_cast<std::size_t>(n));
    }
    return got;
}

TEST_F(LoopAtWork, RequestOfAClientThatHasGoneIsNotAnsweredButAHalfClosedOneIs) {
    ServerLimits limits;
    limits.workers = 1;
    Workbench& bench = MakeBench();
    Serve(limits, bench);
    const int holder = Send("127.0.0.2", Get("/block"));
    ASSERT_TRUE(bench.WaitForRunning(1));
    // Queued behind the one worker: clients that send and go, by a reset or by a plain close
    // (whose socket the system resets once anything more arrives), and one that only shut down
    // its sending side and still waits for the answer.
    for (int i = 0; i < 10; ++i) {
        const int reset = Send("127.0.0.3", Get("/reset"));
        const linger abort{1, 0};
        setsockopt(reset, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        close(reset);
        close(Send("127.0.0.4", Get("/closed")));
    }
    const int halfClosed = Send("127.0.0.5", Get("/half-closed"));
    shutdown(halfClosed, SHUT_WR);
    std::this_thread::sleep_for(300ms); // every request is read and queued
    bench.Release();
    const std::string answer = ReadAll(halfClosed, 5s);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
    EXPECT_TRUE(answer.ends_with("\r\n\r\nkk")) << answer;
    EXPECT_TRUE(ReadAll(holder, 5s).starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(bench.Paths(), (std::vector<std::string>{"/block", "/half-closed"}));
    close(halfClosed);
    close(holder);
}

TEST_F(LoopAtWork, OneClientHoldsNoMoreThanItsShareOfTheWorkers) {
    ServerLimits limits;
    limits.workers = 4;
    limits.maxWorkersPerClient = 2;
    Workbench& bench = MakeBench();
    Serve(limits, bench);
    // Two addresses of one machine count as one client.
    std::vector<int> clients;
    for (int i = 0; i < 4; ++i)
        clients.push_back(Send(i % 2 == 0 ? "127.0.0.2" : "127.0.0.3", Get("/block")));
    ASSERT_TRUE(bench.WaitForRunning(2));
    std::this_thread::sleep_for(300ms); // time for more to start, were they let
    EXPECT_EQ(bench.MostAtOnce(), 2);
    bench.Release();
    // The rest wait their turn and are answered.
    for (const int fd : clients) {
        EXPECT_TRUE(ReadAll(fd, 5s).starts_with("HTTP/1.1 200 OK\r\n"));
        close(fd);
    }
    EXPECT_EQ(bench.Paths().size(), 4U);
}

TEST_F(LoopAtWork, AddressesOfOneClientTakeTurns) {
    ServerLimits limits;
    limits.workers = 1;
    Workbench& bench = MakeBench();
    Serve(limits, bench);
    const int holder = Send("127.0.0.2", Get("/block"));
    ASSERT_TRUE(bench.WaitForRunning(1));
    // One address floods the queue; a third party of the same machine asks once after it.
    std::vector<int> crowd;
    for (int i = 0; i < 10; ++i)
        crowd.push_back(Send("127.0.0.3", Get("/crowd")));
    std::this_thread::sleep_for(100ms);
    const int third = Send("127.0.0.4", Get("/third"));
    std::this_thread::sleep_for(200ms);
    bench.Release();
    EXPECT_TRUE(ReadAll(third, 5s, 1).starts_with("H"));
    const std::vector<std::string> paths = bench.Paths();
    // The flooding address has one turn before it, not ten.
    const auto at = std::find(paths.begin(), paths.end(), "/third") - paths.begin();
    EXPECT_LE(at, 2) << "answered after " << at << " requests";
    for (const int fd : crowd)
        close(fd);
    close(third);
    close(holder);
}

TEST_F(LoopAtWork, KeptConnectionIsAnsweredRequestAfterRequest) {
    ServerLimits limits;
    limits.workers = 2;
    limits.keepAliveRequests = 1000;
    Workbench& bench = MakeBench();
    bench.Release();
    Serve(limits, bench);
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nkk";
    const int fd = ConnectFrom("127.0.0.2", "127.0.0.1", port);
    ASSERT_GE(fd, 0);
    // Each request once the last is answered, as a browser or wrk asks: the worker that sends
    // an answer leaves the connection ready for the next. Then two sent together.
    for (int i = 0; i < 300; ++i) {
        const std::string request = Get("/" + std::to_string(i));
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        ASSERT_EQ(ReadAll(fd, 5s, answer.size()), answer) << "request " << i;
    }
    const std::string two = Get("/a") + Get("/b");
    send(fd, two.data(), two.size(), MSG_NOSIGNAL);
    EXPECT_EQ(ReadAll(fd, 5s, 2 * answer.size()), answer + answer);
    EXPECT_EQ(bench.Paths().size(), 302U);
    close(fd);
}

// The worker that has sent a kept connection's answer watches it for the next request. Here
// the next requests arrive while /slow is answered, so that the worker finds them when it
// watches, whatever the machine's load.
class WatchedConnection : public LoopAtWork {
protected:
    static constexpr std::string_view kAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nkk";
    static constexpr std::string_view kLastAnswer =
        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nkk";

    // Connects and asks for /slow (after `first`, sent with it), then sends `next` while it is
    // answered.
    int AskSlowThen(const std::string& next, const std::string& first = "") {
        const int fd = ConnectFrom("127.0.0.2", "127.0.0.1", port);
        EXPECT_GE(fd, 0);
        SendMore(fd, first + Get("/slow"));
        std::this_thread::sleep_for(10ms);
        SendMore(fd, next);
        return fd;
    }
    static void SendMore(int fd, const std::string& bytes) {
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    static std::string Times(std::string_view answer, std::size_t n) {
        std::string all;
        for (std::size_t i = 0; i < n; ++i)
            all += answer;
        return all;
    }
};

TEST_F(WatchedConnection, AnswersWholeRequestsInOrderAndLeavesAPartToTheLoop) {
    ServerLimits limits;
    limits.workers = 2;
    limits.keepAliveRequests = 1000;
    Workbench& bench = MakeBench();
    bench.Release();
    Serve(limits, bench);
    // The loop reads /0 and /slow together and hands both to the worker; the worker reads /1,
    // /2 and the first part of /3 together.
    const std::string third = Get("/3");
    const int fd = AskSlowThen(Get("/1") + Get("/2") + third.substr(0, 10), Get("/0"));
    EXPECT_EQ(ReadAll(fd, 5s, 4 * kAnswer.size()), Times(kAnswer, 4));
    // Past the watch: the loop holds the part of /3 and takes the rest.
    std::this_thread::sleep_for(50ms);
    SendMore(fd, third.substr(10));
    EXPECT_EQ(ReadAll(fd, 5s, kAnswer.size()), kAnswer);
    EXPECT_EQ(bench.Paths(), (std::vector<std::string>{"/0", "/slow", "/1", "/2", "/3"}));
    close(fd);
}

TEST_F(WatchedConnection, HalfARequestReadWhileWatchedStillHasItsTimeLimit) {
    ServerLimits limits;
    limits.workers = 2;
    limits.requestTimeout = 300ms;
    limits.idleTimeout = 60s; // only the request's limit closes it within the test
    Workbench& bench = MakeBench();
    bench.Release();
    Serve(limits, bench);
    const int fd = AskSlowThen("GET /never HTTP/1.1\r\nHo");
    EXPECT_EQ(ReadAll(fd, 5s, kAnswer.size()), kAnswer);
    EXPECT_TRUE(testsupport::ClosedByPeer(fd, 10s));
    EXPECT_EQ(bench.Paths(), (std::vector<std::string>{"/slow"}));
    close(fd);
}

TEST_F(WatchedConnection, RequestLimitCountsTheAnswersTheWorkerSentItself) {
    ServerLimits limits;
    limits.workers = 2;
    limits.keepAliveRequests = 4;
    Workbench& bench = MakeBench();
    bench.Release();
    Serve(limits, bench);
    const int fd = AskSlowThen(Get("/1"));
    EXPECT_EQ(ReadAll(fd, 5s, 2 * kAnswer.size()), Times(kAnswer, 2));
    std::this_thread::sleep_for(50ms); // past the watch: the loop has the connection again
    SendMore(fd, Get("/slow"));
    std::this_thread::sleep_for(10ms);
    SendMore(fd, Get("/3") + Get("/4"));
    // The fourth answer is the connection's last; /4 is never asked.
    EXPECT_EQ(ReadAll(fd, 5s), std::string(kAnswer) + std::string(kLastAnswer));
    EXPECT_EQ(bench.Paths(), (std::vector<std::string>{"/slow", "/1", "/slow", "/3"}));
    close(fd);
}

TEST_F(WatchedConnection, GivesWayToAnotherConnectionsRequest) {
    ServerLimits limits;
    limits.workers = 1;
    limits.keepAliveRequests = 1000000;
    Workbench& bench = MakeBench();
    bench.Release();
    Serve(limits, bench);
    // A client that always has 4,000 requests on the way, so that the watching worker never runs
    // out of requests on its own, however late the client's thread runs.
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::thread busy([&] {
        const int fd = ConnectFrom("127.0.0.2", "127.0.0.1", port);
        std::string ahead;
        for (int i = 0; i < 4000; ++i)
            ahead += Get("/busy");
        SendMore(fd, ahead);
        const auto until = Clock::now() + 20s;
        std::string got;
        while (!stop && Clock::now() < until) {
            const std::string more = ReadAll(fd, 5s, 1);
            if (more.empty())
                break;
            got += more;
            for (; got.size() >= kAnswer.size(); got.erase(0, kAnswer.size())) {
                ++answered;
                SendMore(fd, Get("/busy"));
            }
        }
        close(fd);
    });
    const bool busyStarted = bench.WaitForAsked(50);
    const int other = Send("127.0.0.3", Get("/other"));
    const std::string answer = ReadAll(other, 5s, kAnswer.size());
    const int answeredBefore = answered;
    std::this_thread::sleep_for(100ms);
    const int answeredAfter = answered;
    stop = true;
    busy.join();
    close(other);
    EXPECT_TRUE(busyStarted);
    EXPECT_EQ(answer, kAnswer);
    // And the busy client goes on being answered, its requests read by the worker included.
    EXPECT_GT(answeredAfter, answeredBefore);
}

TEST_F(LoopAtWork, AddressesOfOneMachineShareItsConnectionsAndCannotLockOutAThird) {
    ServerLimits limits;
    limits.maxConnectionsPerAddress = 8;
    Workbench& bench = MakeBench();
    bench.Release();
    Serve(limits, bench);
    // Two addresses of the machine hold unfinished heads, twice its share between them, and
    // reopen each one the server closes, as slowloris does.
    const std::string partial = "GET /slow HTTP/1.1\r\nHost: localhost\r\n";
    std::vector<std::pair<std::string, int>> held;
    for (int i = 0; i < 16; ++i) {
        const std::string from = i % 2 == 0 ? "127.0.0.2" : "127.0.0.3";
        held.emplace_back(from, Send(from, partial));
    }
    const auto reopen = [&] {
        for (auto& [from, fd] : held) {
            if (testsupport::ClosedByPeer(fd, 0ms)) {
                close(fd);
                fd = Send(from, partial);
            }
        }
    };
    // A third address of the same machine is answered on every try.
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::this_thread::sleep_for(50ms);
        reopen();
        const auto third =
            testsupport::RawExchange("127.0.0.1", port, Get("/third"), {.timeout = 3s});
        EXPECT_EQ(third.status, 200) << "attempt " << attempt;
    }
    std::this_thread::sleep_for(100ms);
    // Together the two hold no more than the machine's share.
    std::size_t open = 0;
    for (const auto& [from, fd] : held) {
        if (!testsupport::ClosedByPeer(fd, 0ms))
            ++open;
        close(fd);
    }
    EXPECT_LE(open, limits.maxConnectionsPerAddress);
}

TEST_F(LoopAtWork, AnswersNobodyReadsCountInTheMemoryBudget) {
    ServerLimits limits;
    limits.workers = 2;
    limits.maxBufferedBytes = 8 * 1024 * 1024;
    limits.writeTimeout = 60s; // only the budget cuts a reader off here
    constexpr std::size_t kAnswer = 4 * 1024 * 1024;
    Workbench& bench = MakeBench(kAnswer);
    bench.Release();
    Serve(limits, bench);
    // Eight clients ask for 4 MiB each and read nothing, with as small a window as the system
    // gives, so that nearly all of each answer waits in the server.
    std::vector<int> stalled;
    for (int i = 0; i < 8; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(static_cast<std::uint16_t>(port));
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server), 0);
        const std::string request = Get("/big");
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        stalled.push_back(fd);
    }
    ASSERT_TRUE(bench.WaitForAsked(8));
    std::this_thread::sleep_for(300ms); // every answer is built and waits for its reader
    // A client that reads is still answered whole.
    const auto fresh = testsupport::RawExchange("127.0.0.1", port, Get("/fresh"), {.timeout = 5s});
    EXPECT_EQ(fresh.status, 200);
    EXPECT_EQ(fresh.bytes.size(), kAnswer + fresh.bytes.find("\r\n\r\n") + 4);
    // 32 MiB of answers do not fit in 8: the longest stalled were cut off.
    int whole = 0;
    for (const int fd : stalled) {
        if (ReadAll(fd, 3s, kAnswer + 1).size() > kAnswer)
            ++whole;
        close(fd);
    }
    EXPECT_LT(whole, 8);
}

} // namespace
} // namespace pinpost::http
