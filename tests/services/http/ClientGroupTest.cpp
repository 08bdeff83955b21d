#include "ClientGroup.h"

#include <gtest/gtest.h>

namespace pinpost::http {
namespace {

// A machine can send from any of 127/8, and an IPv6 host from any of its /64: each counts once.
TEST(ClientGroup, LoopbackAndEachIpv6Slash64CountAsOneClient) {
    const std::pair<const char*, const char*> cases[] = {
        {"127.0.0.1", "127.0.0.0/8"},
        {"127.0.80.9", "127.0.0.0/8"},
        {"127.255.255.254", "127.0.0.0/8"},
        {"::ffff:127.0.0.2", "127.0.0.0/8"},
        {"192.0.2.7", "192.0.2.7"},
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {"128.0.0.1", "128.0.0.1"},
        {"2001:db8:1:2:aaaa::1", "2001:db8:1:2::/64"},
        {"2001:db8:1:2:bbbb:cccc:dddd:eeee", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
        {"not an address", "not an address"},
    };
    for (const auto& [address, group] : cases)
        EXPECT_EQ(ClientGroup(address), group) << address;
}

} // namespace
} // namespace pinpost::http
