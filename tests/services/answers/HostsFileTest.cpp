#include "HostsFile.h"

#include "TestFolder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace pinpost::answers {
namespace {

using Names = std::vector<std::string>;

const std::string kHosts = "# The loopback\n"
                           "127.0.0.1\tlocalhost   pinpost-test\n"
                           "::1 localhost ip6-localhost\n"
                           "192.0.2.5 web.example # a comment\n"
                           "192.0.2.5 WEB.example mail.example\r\n"
                           "   \n"
                           "192.0.2.6\n"
                           "#192.0.2.7 commented.example\n"
                           "0192.0.2.8 not-an-address.example\n"
                           "192.0.2.9 last.example\n"
                           "2001:db8::7 six.example both.example\n"
                           "2001:DB8:0:0:0:0:0:7 SIX.example other-six.example\n"
                           "2001:db8::8 both.example\n"
                           "192.0.2.10 both.example\n"
                           "fe80::1%lo zoned.example\n";

store::IpAddress Address(const char* text) {
    return *store::IpAddress::Parse(text);
}

std::string AddressOf(const std::string& content, const char* name) {
    const auto address = HostsAddressOf(content, name);
    return address ? address->ToString() : "(none)";
}

TEST(HostsNamesFor, Table) {
    EXPECT_EQ(HostsNamesFor(kHosts, Address("127.0.0.1")), (Names{"localhost", "pinpost-test"}));
    // Names on several lines joined, the second spelling of a name dropped, comments ignored.
    EXPECT_EQ(HostsNamesFor(kHosts, Address("192.0.2.5")), (Names{"web.example", "mail.example"}));
    EXPECT_EQ(HostsNamesFor(kHosts, Address("192.0.2.6")), Names{});
    EXPECT_EQ(HostsNamesFor(kHosts, Address("192.0.2.7")), Names{});
    EXPECT_EQ(HostsNamesFor(kHosts, Address("192.0.2.9")), Names{"last.example"});
    EXPECT_EQ(HostsNamesFor("", Address("127.0.0.1")), Names{});
    // IPv6 lines count, their addresses compared as addresses whatever their text form.
    EXPECT_EQ(HostsNamesFor(kHosts, Address("::1")), (Names{"localhost", "ip6-localhost"}));
    const Names six{"six.example", "both.example", "other-six.example"};
    EXPECT_EQ(HostsNamesFor(kHosts, Address("2001:db8::7")), six);
    EXPECT_EQ(HostsNamesFor(kHosts, Address("2001:0db8::0007")), six);
    EXPECT_EQ(HostsNamesFor(kHosts, Address("::ffff:192.0.2.5")), Names{});
    EXPECT_EQ(HostsNamesFor(kHosts, Address("fe80::1")), Names{});
}

TEST(HostsAddressOf, Table) {
    const std::pair<const char*, const char*> cases[] = {
        // A name on an IPv4 line and an IPv6 line gets the IPv4 address, wherever its line is.
        {"localhost", "127.0.0.1"},
        {"both.example", "192.0.2.10"},
        {"MAIL.example", "192.0.2.5"},
        // A name on IPv6 lines only gets the first one's address, in its canonical form.
        {"ip6-localhost", "::1"},
        {"other-six.example", "2001:db8::7"},
        {"zoned.example", "(none)"},
        {"commented.example", "(none)"},
        {"not-an-address.example", "(none)"},
        {"comment", "(none)"},
        {"", "(none)"},
    };
    for (const auto& [name, address] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(AddressOf(kHosts, name), address);
    }
}

TEST(HostsFileParsers, ArbitraryBytesDoNotUpsetThem) {
    std::string noise;
    for (int i = 0; i < 4096; ++i)
        noise += static_cast<char>((i * 7919) & 0xFF);
    EXPECT_EQ(HostsNamesFor(noise, Address("127.0.0.1")), Names{});
    EXPECT_EQ(HostsAddressOf(noise, "localhost"), std::nullopt);
}

TEST(ReadHostsFile, ReadsAtMostTheBoundAndNothingButRegularFiles) {
    const testsupport::TestFolder folder("pinpost-hosts");
    const std::string path = folder.Path("hosts");
    {
        std::ofstream file(path);
        file << std::string(5000, 'x');
    }
    EXPECT_EQ(ReadHostsFile(path, 1000).size(), 1000u);
    EXPECT_EQ(ReadHostsFile(path).size(), 5000u);
    std::filesystem::remove(path);
    EXPECT_EQ(ReadHostsFile(path), "");
    EXPECT_EQ(ReadHostsFile("/dev/zero"), "");
    EXPECT_EQ(ReadHostsFile(folder.Root().string()), "");
}

} // namespace
} // namespace pinpost::answers
