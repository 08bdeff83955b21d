#include "DaemonOptions.h"

#include "Exception.h"
#include "ServiceUrls.h"

#include <gtest/gtest.h>

namespace pinpost::daemon {
namespace {

// "http://host" and "http://host:80" name the same listening address.
std::string WithPort(std::string url) {
    const std::size_t hostStart = url.find("://") + 3;
    return url.find(':', hostStart) == std::string::npos ? url + ":80" : url;
}

TEST(DaemonOptions, DefaultsAreTheProgramsServiceAddresses) {
    const DaemonOptions options = ParseDaemonOptions({"--allow-non-loopback"});
    const lookup::ServiceUrls urls = lookup::BuiltInServiceUrls();
    EXPECT_EQ("http://" + http::FormatEndpoint(options.nameToAddress),
              WithPort(urls.nameToAddress));
    EXPECT_EQ("http://" + http::FormatEndpoint(options.location), WithPort(urls.location));
    EXPECT_EQ("http://" + http::FormatEndpoint(options.reverseIp), WithPort(urls.reverseIp));
}

TEST(DaemonOptions, ReadsEveryOption) {
    const DaemonOptions options = ParseDaemonOptions(
        {"--name", "127.0.0.1:0", "--location", "127.0.0.2:18082", "--reverse", "[::1]:18083",
         "--db", "/x.mmdb", "--db6", "/x6.mmdb", "--hosts", "/h", "--countries", "/c.json",
         "--resolve-timeout-ms", "250", "--no-resolver"});
    EXPECT_EQ(http::FormatEndpoint(options.nameToAddress), "127.0.0.1:0");
    EXPECT_EQ(http::FormatEndpoint(options.location), "127.0.0.2:18082");
    EXPECT_EQ(http::FormatEndpoint(options.reverseIp), "[::1]:18083");
    EXPECT_EQ(options.geoDatabasePath, "/x.mmdb");
    EXPECT_EQ(options.geo6DatabasePath, "/x6.mmdb");
    EXPECT_EQ(options.hostsPath, "/h");
    EXPECT_EQ(options.countriesPath, "/c.json");
    EXPECT_EQ(options.resolveTimeout.count(), 250);
    EXPECT_FALSE(options.useResolver);
    EXPECT_TRUE(ParseDaemonOptions({}).useResolver);
}

TEST(DaemonOptions, RefusesWhatItCannotUse) {
    const std::vector<std::vector<std::string>> bad = {
        {"--name"},
        {"--name", "127.0.0.1"},
        {"--name", "127.0.0.1:"},
        {"--name", ":80"},
        {"--name", "127.0.0.1:65536"},
        {"--name", "127.0.0.1:-1"},
        {"--name", "127.0.0.1:8o"},
        {"--resolve-timeout-ms", "soon"},
        {"--db6"},
        {"--frobnicate", "1"},
        {"stray"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
        EXPECT_THROW(ParseDaemonOptions(args), Exception);
    }
}

TEST(DaemonOptions, ListensOnLoopbackOnlyUnlessTold) {
    EXPECT_THROW(ParseDaemonOptions({"--name", "0.0.0.0:8080"}), Exception);
    EXPECT_THROW(ParseDaemonOptions({"--location", "192.0.2.1:8080"}), Exception);
    EXPECT_THROW(ParseDaemonOptions({"--reverse", "example.org:8080"}), Exception);
    EXPECT_NO_THROW(ParseDaemonOptions({"--name", "0.0.0.0:8080", "--allow-non-loopback"}));
    EXPECT_NO_THROW(ParseDaemonOptions({"--name", "localhost:8080"}));
    EXPECT_NO_THROW(ParseDaemonOptions({"--name", "127.255.0.9:8080"}));
}

} // namespace
} // namespace pinpost::daemon
