// The resolver against a name server of our own on a loopback port: it answers, says the name
// does not exist, or keeps silent.
#include "SystemResolver.h"

#include "ExchangeError.h"

#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace pinpost::lookup {
namespace {

using std::chrono::milliseconds;

// A DNS server on 127.0.0.1 (UDP, port chosen by the system) that gives every A question one
// answer, or answers "no such name", or never answers.
class ScriptedNameServer {
public:
    enum class Mode { Answer, NoSuchName, Silent };

    ScriptedNameServer(Mode mode, std::uint32_t address = 0) : m_mode(mode), m_address(address) {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
            ADD_FAILURE() << "cannot bind a loopback UDP port";
        socklen_t length = sizeof local;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length);
        m_port = ntohs(local.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~ScriptedNameServer() {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    ScriptedNameServer(const ScriptedNameServer&) = delete;
    ScriptedNameServer& operator=(const ScriptedNameServer&) = delete;

    std::string Servers() const { return "127.0.0.1:" + std::to_string(m_port); }
    int Questions() const { return m_questions.load(); }

private:
    void Serve() {
        while (!m_stop) {
            pollfd entry{m_fd, POLLIN, 0};
            if (::poll(&entry, 1, 20) <= 0)
                continue;
            unsigned char query[512];
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t size = ::recvfrom(m_fd, query, sizeof query, 0,
                                            reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (size < 12)
                continue;
            ++m_questions;
            if (m_mode == Mode::Silent)
                continue;
            const std::string reply = Reply(query, static_cast<std::size_t>(size));
            ::sendto(m_fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from),
                     fromLength);
        }
    }

    std::string Reply(const unsigned char* query, std::size_t size) const {
        // The question: a name of labels ending in an empty one, then type and class.
        std::size_t end = 12;
        while (end < size && query[end] != 0)
            end += 1 + query[end];
        end += 5;
        const std::string question(reinterpret_cast<const char*>(query) + 12,
                                   std::min(end, size) - 12);
        const bool askingA = end <= size && query[end - 4] == 0 && query[end - 3] == 1;
        const bool answer = m_mode == Mode::Answer && askingA;
        std::string reply(reinterpret_cast<const char*>(query), 2); // the query's id
        reply += static_cast<char>(0x81);                           // an answer to a recursion
        reply += static_cast<char>(m_mode == Mode::NoSuchName ? 0x83 : 0x80);
        reply += std::string("\0\1\0", 3) + static_cast<char>(answer ? 1 : 0);
        reply += std::string(4, '\0');
        reply += question;
        if (answer) {
            reply += std::string("\xC0\x0C\0\1\0\1\0\0\0\x3C\0\4", 12);
            for (int shift = 24; shift >= 0; shift -= 8)
                reply += static_cast<char>((m_address >> shift) & 0xFF);
        }
        return reply;
    }

    Mode m_mode;
    std::uint32_t m_address;
    int m_fd = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_questions{0};
    std::thread m_thread;
};

// The socket error of a failed look-up, 0 when it succeeded.
std::int32_t FailureOf(const SystemResolver& resolver, const std::string& host,
                       milliseconds timeout) {
    try {
        resolver.ResolveIpv4(host, timeout);
    } catch (const ExchangeError& error) {
        return error.SocketError();
    }
    return 0;
}

TEST(SystemResolverTest, NameServersAnswerGivesTheAddress) {
    ScriptedNameServer server(ScriptedNameServer::Mode::Answer, 0xC000022C);
    const SystemResolver resolver(server.Servers());
    EXPECT_EQ(resolver.ResolveIpv4("svc.pinpost.test", milliseconds(3000)), 0xC000022Cu);
    EXPECT_GE(server.Questions(), 1);
}

TEST(SystemResolverTest, NameThatDoesNotExistIsHostNotFound) {
    ScriptedNameServer server(ScriptedNameServer::Mode::NoSuchName);
    EXPECT_EQ(FailureOf(SystemResolver(server.Servers()), "gone.pinpost.test", milliseconds(3000)),
              11001);
}

// A name server that never answers cannot hold the window: the look-up gives up at its bound,
// as a temporary failure.
TEST(SystemResolverTest, SilentNameServerFailsAtTheBound) {
    ScriptedNameServer server(ScriptedNameServer::Mode::Silent);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(FailureOf(SystemResolver(server.Servers()), "svc.pinpost.test", milliseconds(300)),
              11002);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_GE(server.Questions(), 1);
}

TEST(SystemResolverTest, LocalhostAndLiteralsNeedNoNameServer) {
    ScriptedNameServer server(ScriptedNameServer::Mode::Silent);
    const SystemResolver resolver(server.Servers());
    EXPECT_EQ(resolver.ResolveIpv4("LocalHost", milliseconds(100)), 0x7F000001u);
    EXPECT_EQ(resolver.ResolveIpv4("192.0.2.7", milliseconds(100)), 0xC0000207u);
    EXPECT_EQ(server.Questions(), 0);
}

} // namespace
} // namespace pinpost::lookup
