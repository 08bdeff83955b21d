#include "Ipv4Address.h"

#include <gtest/gtest.h>
#include <vector>

namespace pinpost::store {
namespace {

TEST(ParseIpv4, TakesOnlyAPlainDottedQuad) {
    for (const char* good : {"0.0.0.0", "127.0.0.1", "8.8.8.8", "255.255.255.255", "10.100.5.200",
                             "192.0.20.105", "1.10.109.90"}) {
        SCOPED_TRACE(good);
        const auto address = ParseIpv4(good);
        ASSERT_TRUE(address.has_value());
        EXPECT_EQ(FormatIpv4(*address), good);
    }
    for (const std::string& bad : std::vector<std::string>{
             "", "localhost", "1.2.3", "1.2.3.4.5", "256.1.1.1", "01.2.3.4", "0x7f.0.0.1",
             "2130706433", " 1.2.3.4", "1.2.3.4 ", "1.2.3.4/24", "::1", "::ffff:1.2.3.4",
             "1.2.3.4.example", std::string("1.2.3.4\0x", 9), "1111.2.3.4"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ParseIpv4(bad), std::nullopt);
    }
}

} // namespace
} // namespace pinpost::store
