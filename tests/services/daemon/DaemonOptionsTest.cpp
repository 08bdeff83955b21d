/*
 * Checks how pinpostd's command line becomes settings, without starting a daemon. Most tests hand
 * ParseDaemonOptions a list of arguments without the program name and compare the fields it
 * returns, printing addresses back through FormatEndpoint so that host, brackets and port are
 * compared as one text. An argument list that cannot be used is expected to throw Exception. The
 * import and export commands go through ParseDaemonCommandLine instead, which takes argc and argv
 * with the program name first. The tests share no state, so their order does not matter.
 */
#include "DaemonOptions.h"

#include "Exception.h"
#include "ServiceUrls.h"

#include <gtest/gtest.h>
#include <sstream>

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
    // FormatEndpoint writes the port even when it is 80, while a service URL may leave it out, so
    // only the URL side goes through WithPort.
    EXPECT_EQ("http://" + http::FormatEndpoint(options.nameToAddress),
              WithPort(urls.nameToAddress));
    EXPECT_EQ("http://" + http::FormatEndpoint(options.location), WithPort(urls.location));
    EXPECT_EQ("http://" + http::FormatEndpoint(options.reverseIp), WithPort(urls.reverseIp));
}

TEST(DaemonOptions, ReadsEveryOption) {
    // Each value differs from the others, so two options stored in each other's field would show.
    // Both "--asn file" and "--asn6=file" are used, and --no-resolver is followed directly by
    // another option because it takes no value.
    const DaemonOptions options = ParseDaemonOptions({"--name",
                                                      "127.0.0.1:0",
                                                      "--location",
                                                      "127.0.0.2:18082",
                                                      "--reverse",
                                                      "[::1]:18083",
                                                      "--db",
                                                      "/x.mmdb",
                                                      "--db6",
                                                      "/x6.mmdb",
                                                      "--asn",
                                                      "/a.csv",
                                                      "--asn6=/a6.csv",
                                                      "--hosts",
                                                      "/h",
                                                      "--countries",
                                                      "/c.json",
                                                      "--resolve-timeout-ms=250",
                                                      "--no-resolver",
                                                      "--store=/s.sqlite",
                                                      "--no-learn"});
    EXPECT_EQ(http::FormatEndpoint(options.nameToAddress), "127.0.0.1:0");
    EXPECT_EQ(http::FormatEndpoint(options.location), "127.0.0.2:18082");
    EXPECT_EQ(http::FormatEndpoint(options.reverseIp), "[::1]:18083");
    EXPECT_EQ(options.geoDatabasePath, "/x.mmdb");
    EXPECT_EQ(options.geo6DatabasePath, "/x6.mmdb");
    EXPECT_EQ(options.asnPath, "/a.csv");
    EXPECT_EQ(options.asn6Path, "/a6.csv");
    EXPECT_EQ(options.hostsPath, "/h");
    EXPECT_EQ(options.countriesPath, "/c.json");
    EXPECT_EQ(options.resolveTimeout.count(), 250);
    EXPECT_FALSE(options.useResolver);
    EXPECT_EQ(options.storeLocation, "/s.sqlite");
    EXPECT_FALSE(options.learn);
    // With no arguments the resolver and learning are on, so the two false values above come from
    // the flags.
    EXPECT_TRUE(ParseDaemonOptions({}).useResolver);
    EXPECT_TRUE(ParseDaemonOptions({}).learn);
    EXPECT_FALSE(ParseDaemonOptions({}).dnstap);
    // --dnstap comes with a store here because without one it is refused, as
    // RefusesWhatItCannotUse checks.
    const DaemonOptions sensor =
        ParseDaemonOptions({"--store", "/p.sqlite", "--dnstap", "unix:/run/pinpost/dnstap.sock"});
    ASSERT_TRUE(sensor.dnstap);
    EXPECT_EQ(dnstap::FormatDnstapAddress(*sensor.dnstap), "unix:/run/pinpost/dnstap.sock");
}

TEST(DaemonOptions, NameServersAreAddressesWithOrWithoutAPort) {
    // A server given without a port gets 53. A bare "::1" is read whole as an address, so an IPv6
    // server needs brackets to carry a port. The option may be repeated, and the servers keep the
    // order given.
    const DaemonOptions options =
        ParseDaemonOptions({"--resolver", "192.0.2.53", "--resolver", "127.0.0.1:5353",
                            "--resolver", "::1", "--resolver", "[2001:db8::53]:5300"});
    std::vector<std::string> servers;
    for (const auto& server : options.nameServers)
        servers.push_back(http::FormatEndpoint(server));
    EXPECT_EQ(servers, (std::vector<std::string>{"192.0.2.53:53", "127.0.0.1:5353", "[::1]:53",
                                                 "[2001:db8::53]:5300"}));
    EXPECT_TRUE(options.useResolver);
    EXPECT_TRUE(ParseDaemonOptions({}).nameServers.empty());
}

TEST(DaemonOptions, RefusesWhatItCannotUse) {
    // Each row is refused for a reason of its own. 65536 is one past the largest port, and "8o"
    // begins like a number but does not end as one. Port 0 is refused for a name server, though
    // ReadsEveryOption accepts it for a listening address.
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
        {"--store", "/p.sqlite", "--dnstap", "udp:127.0.0.1:6000"},
        {"--store", "/p.sqlite", "--dnstap", "tcp:192.0.2.1:6000"},
        {"--dnstap", "unix:/run/pinpost/dnstap.sock"}, // with no store to record in
        {"--resolver", "ns.example.org"},
        {"--resolver", "[::1]:"},
        {"--resolver", "127.0.0.1:65536"},
        {"--resolver", "127.0.0.1:0"},
        {"--resolver", "127.0.0.1", "--no-resolver"},
        {"--frobnicate", "1"},
        {"stray"},
    };
    for (const auto& args : bad) {
        // The trace shows at most the first two arguments, and front() needs each row to hold at
        // least one.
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

TEST(DaemonOptions, ImportAndExportAreCommandsOfTheSameStyle) {
    std::ostringstream out, err;
    const char* import[] = {"pinpostd", "import", "--store=/s.sqlite", "a.json", "-"};
    // The 5 is the number of entries in the array, program name included, and must change along
    // with it.
    const auto imported = ParseDaemonCommandLine(5, import, out, err);
    // Fatal, because the lines below read through commandLine, which is empty when parsing fails.
    ASSERT_TRUE(imported.commandLine) << err.str();
    EXPECT_EQ(imported.commandLine->command, DaemonCommandLine::Command::Import);
    EXPECT_EQ(imported.commandLine->import.storeLocation, "/s.sqlite");
    EXPECT_EQ(imported.commandLine->import.files, (std::vector<std::string>{"a.json", "-"}));

    const char* exported[] = {"pinpostd", "export", "--store", "/s.sqlite", "--since=2024-01-02"};
    const auto parsed = ParseDaemonCommandLine(5, exported, out, err);
    ASSERT_TRUE(parsed.commandLine) << err.str();
    EXPECT_EQ(parsed.commandLine->command, DaemonCommandLine::Command::Export);
    // A bare date means midnight UTC: 2024-01-02 is day 19724 since 1970, and 19724 * 86400 =
    // 1704153600.
    EXPECT_EQ(parsed.commandLine->exportTo.since, 1704153600);
}

TEST(DaemonOptions, SinceTakesSecondsOrAUtcDate) {
    EXPECT_EQ(ParseSinceTime("0"), 0);
    EXPECT_EQ(ParseSinceTime("1700000000"), 1700000000);
    EXPECT_EQ(ParseSinceTime("2024-01-02"), 1704153600);
    // One hour after midnight adds 3600. The time is UTC with or without the final Z.
    EXPECT_EQ(ParseSinceTime("2024-01-02T01:00:00Z"), 1704157200);
    EXPECT_EQ(ParseSinceTime("2024-01-02T01:00:00"), 1704157200);
    // The whole text has to be a time: "12s" and "2024-01-02 junk" begin with a valid one and are
    // still refused, as are month 13 and day 40.
    for (const char* bad : {"", "yesterday", "2024-01-02 junk", "12s", "2024-13-40"})
        EXPECT_FALSE(ParseSinceTime(bad)) << bad;
}

} // namespace
} // namespace pinpost::daemon
