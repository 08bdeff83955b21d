#include "HostsFile.h"

#include "HostsCache.h"
#include "TestFolder.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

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

// Sets the file's modification time `secondsAgo` before now, as an edit long past would leave it.
void Age(const std::string& path, int secondsAgo) {
    timespec times[2]{};
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= secondsAgo;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(HostsCache, ReadsOnceAndAgainOnlyWhenTheFileChanges) {
    const testsupport::TestFolder folder("pinpost-hosts-cache");
    const std::string path = folder.Path("hosts");
    const auto addressOf = [](const HostsCache& cache, const char* name) {
        const auto address = cache.Current()->AddressOf(name);
        return address ? address->ToString() : "(none)";
    };
    HostsCache cache(path);
    // Absent: no names; then created.
    EXPECT_EQ(addressOf(cache, "a.test"), "(none)");
    std::ofstream(path) << "192.0.2.1 a.test\n";
    Age(path, 100);
    EXPECT_EQ(addressOf(cache, "a.test"), "192.0.2.1");
    // Unchanged: the same table, not a new reading.
    const auto first = cache.Current();
    EXPECT_EQ(cache.Current(), first);

    // Edited in place to the same size, its time set back as an editor keeping it might.
    std::ofstream(path) << "192.0.2.2 a.test\n";
    Age(path, 90);
    EXPECT_EQ(addressOf(cache, "a.test"), "192.0.2.2");

    // Replaced by a rename, with the very same times and size as the file it replaces.
    const std::string next = folder.Path("hosts.new");
    std::ofstream(next) << "192.0.2.3 a.test\n";
    struct stat old {};
    ASSERT_EQ(stat(path.c_str(), &old), 0);
    const timespec same[2] = {old.st_atim, old.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, next.c_str(), same, 0), 0);
    std::filesystem::rename(next, path);
    EXPECT_EQ(addressOf(cache, "a.test"), "192.0.2.3");

    // Gone: no names again.
    std::filesystem::remove(path);
    EXPECT_EQ(addressOf(cache, "a.test"), "(none)");
}

TEST(HostsCache, AFileJustWrittenIsReadAgain) {
    // Within the file system's clock tick a second same-size edit may leave the times as the
    // first left them: a file modified in the last second is not trusted to be unchanged.
    const testsupport::TestFolder folder("pinpost-hosts-cache");
    const std::string path = folder.Path("hosts");
    std::ofstream(path) << "192.0.2.1 a.test\n";
    HostsCache cache(path);
    const auto first = cache.Current();
    EXPECT_NE(cache.Current(), first);
}

TEST(HostsCache, ManyThreadsReadingWhileTheFileChanges) {
    const testsupport::TestFolder folder("pinpost-hosts-cache");
    const std::string path = folder.Path("hosts");
    std::ofstream(path) << "192.0.2.1 a.test\n";
    HostsCache cache(path);
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                const auto address = cache.Current()->AddressOf("a.test");
                if (address && address->ToString().rfind("192.0.2.", 0) != 0)
                    ++wrong;
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        const std::string next = folder.Path("hosts.new");
        std::ofstream(next) << "192.0.2." << i % 250 << " a.test\n";
        std::filesystem::rename(next, path);
    }
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(cache.Current()->AddressOf("a.test")->ToString(), "192.0.2.199");
}

} // namespace
} // namespace pinpost::answers
