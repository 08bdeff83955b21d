#include "IpAddress.h"

#include <gtest/gtest.h>
#include <vector>

namespace pinpost::store {
namespace {

struct TextForm {
    const char* written;
    const char* canonical;
};

TEST(IpAddress, Ipv6InAnyTextFormGivesItsCanonicalForm) {
    const TextForm forms[] = {
        {"2001:db8::1", "2001:db8::1"},
        {"2001:DB8::1", "2001:db8::1"},
        {"2001:0db8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
        {"2001:db8:0:0:0:0:0:1", "2001:db8::1"},
        {"2001:db8::0:1", "2001:db8::1"},
        {"::1", "::1"},
        {"0:0:0:0:0:0:0:1", "::1"},
        {"::", "::"},
        {"0:0:0:0:0:0:0:0", "::"},
        {"fe80::", "fe80::"},
        {"FE80:0:0:0:0:0:0:0", "fe80::"},
        // A single zero group is not compressed; the longest run is; of equal runs, the first.
        {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},
        {"2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},
        {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
        {"2001:db8:1:0:0:1::", "2001:db8:1::1:0:0"},
        // A dotted quad in the last 32 bits is read; it is written so only when IPv4-mapped.
        {"::ffff:198.51.100.7", "::ffff:198.51.100.7"},
        {"::FFFF:c633:6407", "::ffff:198.51.100.7"},
        {"::198.51.100.7", "::c633:6407"},
        {"64:ff9b::198.51.100.7", "64:ff9b::c633:6407"},
        {"::2:3", "::2:3"},
        {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
        {"ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255",
         "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
    };
    for (const TextForm& form : forms) {
        SCOPED_TRACE(form.written);
        const auto address = IpAddress::Parse(form.written);
        ASSERT_TRUE(address.has_value());
        EXPECT_FALSE(address->IsV4());
        EXPECT_EQ(address->ToString(), form.canonical);
        // The canonical form reads back as the same address and writes itself unchanged.
        const auto again = IpAddress::Parse(form.canonical);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(*again, *address);
        EXPECT_EQ(again->ToString(), form.canonical);
    }
}

TEST(IpAddress, DottedQuadStaysIpv4AndDiffersFromItsMappedForm) {
    const auto v4 = IpAddress::Parse("198.51.100.7");
    ASSERT_TRUE(v4.has_value());
    EXPECT_TRUE(v4->IsV4());
    EXPECT_EQ(v4->ToString(), "198.51.100.7");
    const auto mapped = IpAddress::Parse("::ffff:198.51.100.7");
    ASSERT_TRUE(mapped.has_value());
    EXPECT_NE(*v4, *mapped);
    EXPECT_NE(*IpAddress::Parse("2001:db8::1"), *IpAddress::Parse("2001:db8::2"));
}

TEST(IpAddress, TextThatIsNoAddressGivesNothing) {
    for (const std::string& bad : std::vector<std::string>{"",
                                                           "localhost",
                                                           ":",
                                                           ":::",
                                                           "1::2::3",
                                                           "2001:db8::1::",
                                                           "2001:db8:::1",
                                                           "1:2:3:4:5:6:7:8:9",
                                                           "1:2:3:4:5:6:7",
                                                           "2001:db8::g",
                                                           "2001:db8::12345",
                                                           "[2001:db8::1]",
                                                           "2001:db8::1%eth0",
                                                           "fe80::1%1",
                                                           "2001:db8::/32",
                                                           " ::1",
                                                           "::1 ",
                                                           "::ffff:1.2.3",
                                                           "::ffff:256.1.1.1",
                                                           std::string("::1\0x", 5),
                                                           "01.2.3.4",
                                                           "0x7f.0.0.1",
                                                           std::string(46, '0'),
                                                           "2001:db8::1.example"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(IpAddress::Parse(bad), std::nullopt);
    }
}

} // namespace
} // namespace pinpost::store
