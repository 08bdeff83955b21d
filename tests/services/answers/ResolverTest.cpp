#include "Resolver.h"

#include "ScriptedNameServer.h"

#include <gtest/gtest.h>

namespace pinpost::answers {
namespace {

std::string AddressOf(const Resolver& resolver, const char* name) {
    const auto address = resolver.AddressOf(name);
    return address ? address->ToString() : "(none)";
}

// Answers this machine gives without a packet leaving it: address literals, which the system
// resolver reads itself, and "localhost".
TEST(Resolver, GivesIpv4FirstElseIpv6) {
    const Resolver resolver(std::chrono::milliseconds(3000));
    EXPECT_EQ(AddressOf(resolver, "127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(AddressOf(resolver, "::1"), "::1");
    EXPECT_EQ(AddressOf(resolver, "2001:DB8:0:0:0:0:0:1"), "2001:db8::1");
    // localhost has both families here (the hosts file, or glibc's own loopback rule); it
    // keeps its IPv4 address.
    EXPECT_TRUE(AddressOf(resolver, "localhost").starts_with("127."))
        << AddressOf(resolver, "localhost");
}

TEST(Resolver, AsksTheNameServersItIsGivenWithinItsTimeOut) {
    using testsupport::ScriptedNameServer;
    const ScriptedNameServer server(ScriptedNameServer::Mode::Answer, 0xC0000235, "slow");
    const Resolver resolver(std::chrono::milliseconds(500), server.Servers());
    EXPECT_EQ(AddressOf(resolver, "good.pinpost.test"), "192.0.2.53");
    EXPECT_EQ(AddressOf(resolver, "slow.pinpost.test"), "(none)");
    EXPECT_GE(server.Ignored(), 1);
    const ScriptedNameServer nothing(ScriptedNameServer::Mode::NoSuchName);
    EXPECT_EQ(AddressOf(Resolver(std::chrono::milliseconds(500), nothing.Servers()),
                        "missing.pinpost.test"),
              "(none)");
    EXPECT_GE(nothing.Questions(), 1);
}

TEST(Resolver, NoneKnowsNothing) {
    const Resolver none = Resolver::None();
    EXPECT_EQ(AddressOf(none, "::1"), "(none)");
    EXPECT_EQ(none.NameOf(*store::IpAddress::Parse("::1")), std::nullopt);
}

} // namespace
} // namespace pinpost::answers
