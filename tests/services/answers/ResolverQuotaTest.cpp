// Names that never resolve hold a worker each until the resolver's time-out: the quota keeps
// one client from holding them all, and all clients from holding every one.

#include "ResolverQuota.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace pinpost::answers {
namespace {

TEST(ResolverQuota, BoundsCallsPerClientAndInAllAndGivesPlacesBack) {
    ResolverQuota quota(2, 3);
    std::vector<ResolverQuota::Ticket> held;
    held.push_back(quota.Take("127.0.0.0/8"));
    held.push_back(quota.Take("127.0.0.0/8"));
    EXPECT_TRUE(held[0] && held[1]);
    EXPECT_FALSE(quota.Take("127.0.0.0/8")) << "past the client's share";
    held.push_back(quota.Take("192.0.2.7"));
    EXPECT_TRUE(held.back());
    EXPECT_FALSE(quota.Take("192.0.2.8")) << "past the total";
    held.erase(held.begin());
    EXPECT_TRUE(quota.Take("192.0.2.8")) << "a place given back is free again";
    {
        const auto again = quota.Take("127.0.0.0/8");
        EXPECT_TRUE(again);
        EXPECT_FALSE(quota.Take("127.0.0.0/8"));
    }
    EXPECT_TRUE(quota.Take("127.0.0.0/8"));
}

} // namespace
} // namespace pinpost::answers
