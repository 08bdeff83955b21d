// The resolver against a name server of our own on a loopback port: it answers, says the name
// does not exist, or keeps silent.
#include "SystemResolver.h"

#include "ExchangeError.h"
#include "ScriptedNameServer.h"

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

using testsupport::ScriptedNameServer;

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
