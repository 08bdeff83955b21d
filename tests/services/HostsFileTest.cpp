/*
 * Checks both look-up directions over one hosts text, address to names and name to address, then
 * the reader that fetches such a text. The look-ups take the content as a string, so their tests
 * need no file and only the last test touches the disk. An address without names gives an empty
 * list, an unknown name gives nullopt, and a missing file reads as an empty string.
 */
#include "HostsFile.h"

#include "Ipv4Address.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace pinpost::services {
namespace {

using Names = std::vector<std::string>;

// The last line has no newline, so finding last.example also shows that the final line counts.
const std::string kHosts = "# The loopback\n"
                           "127.0.0.1\tlocalhost   pinpost-test\n"
                           "::1 localhost ip6-localhost\n"
                           "192.0.2.5 web.example # a comment\n"
                           "192.0.2.5 WEB.example mail.example\r\n"
                           "   \n"
                           "192.0.2.6\n"
                           "#192.0.2.7 commented.example\n"
                           "0192.0.2.8 not-an-address.example\n"
                           "192.0.2.9 last.example";

// The text must parse as an IPv4 address, since the result is dereferenced at once.
in_addr Address(const char* text) {
    return *ParseIpv4(text);
}

TEST(HostsNamesFor, Table) {
    EXPECT_EQ(HostsNamesFor(kHosts, Address("127.0.0.1")), (Names{"localhost", "pinpost-test"}));
    // Names on several lines joined, the second spelling of a name dropped, comments ignored.
    EXPECT_EQ(HostsNamesFor(kHosts, Address("192.0.2.5")), (Names{"web.example", "mail.example"}));
    EXPECT_EQ(HostsNamesFor(kHosts, Address("192.0.2.6")), Names{});
    EXPECT_EQ(HostsNamesFor(kHosts, Address("192.0.2.7")), Names{});
    EXPECT_EQ(HostsNamesFor(kHosts, Address("192.0.2.9")), Names{"last.example"});
    EXPECT_EQ(HostsNamesFor("", Address("127.0.0.1")), Names{});
}

TEST(HostsAddressOf, Table) {
    EXPECT_EQ(FormatIpv4(*HostsAddressOf(kHosts, "localhost")), "127.0.0.1");
    EXPECT_EQ(FormatIpv4(*HostsAddressOf(kHosts, "MAIL.example")), "192.0.2.5");
    EXPECT_EQ(HostsAddressOf(kHosts, "ip6-localhost"), std::nullopt);
    EXPECT_EQ(HostsAddressOf(kHosts, "commented.example"), std::nullopt);
    EXPECT_EQ(HostsAddressOf(kHosts, "not-an-address.example"), std::nullopt);
    EXPECT_EQ(HostsAddressOf(kHosts, "comment"), std::nullopt);
    EXPECT_EQ(HostsAddressOf(kHosts, ""), std::nullopt);
}

TEST(HostsFileParsers, ArbitraryBytesDoNotUpsetThem) {
    std::string noise;
    // 7919 is odd, so the low byte runs through all 256 values, 16 times over, with newlines, #
    // and zero bytes among them.
    for (int i = 0; i < 4096; ++i)
        noise += static_cast<char>((i * 7919) & 0xFF);
    EXPECT_EQ(HostsNamesFor(noise, Address("127.0.0.1")), Names{});
    EXPECT_EQ(HostsAddressOf(noise, "localhost"), std::nullopt);
}

TEST(ReadHostsFile, ReadsAtMostTheBoundAndNothingButRegularFiles) {
    const auto path =
        std::filesystem::temp_directory_path() / ("pinpost-hosts-" + std::to_string(::getpid()));
    {
        // The block closes the stream, so all 5000 bytes are in the file before it is read.
        std::ofstream file(path);
        file << std::string(5000, 'x');
    }
    EXPECT_EQ(ReadHostsFile(path.string(), 1000).size(), 1000u);
    EXPECT_EQ(ReadHostsFile(path.string()).size(), 5000u);
    std::filesystem::remove(path);
    EXPECT_EQ(ReadHostsFile(path.string()), "");
    // A device whose content never ends, so it must not be read like a file.
    EXPECT_EQ(ReadHostsFile("/dev/zero"), "");
    EXPECT_EQ(ReadHostsFile(std::filesystem::temp_directory_path().string()), "");
}

} // namespace
} // namespace pinpost::services
