#include "Resolver.h"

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

TEST(Resolver, NoneKnowsNothing) {
    const Resolver none = Resolver::None();
    EXPECT_EQ(AddressOf(none, "::1"), "(none)");
    EXPECT_EQ(none.NameOf(*store::IpAddress::Parse("::1")), std::nullopt);
}

} // namespace
} // namespace pinpost::answers
