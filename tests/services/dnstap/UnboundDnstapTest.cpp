// The sensor with real parts: Unbound resolving through NSD, its dnstap pointed at a pinpostd
// started by the test; what dig asks Unbound shows up on pinpostd's reverse-IP page.

#include "ChildProcess.h"
#include "DaemonStartup.h"
#include "LocalDns.h"
#include "PatternPages.h"
#include "Search.h"
#include "TestFolder.h"

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <thread>

namespace pinpost::dnstap {
namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::RunChild;

const char* const kZone = R"($ORIGIN example.
$TTL 300
@      IN SOA ns.example. admin.example. 1 3600 600 86400 300
@      IN NS  ns.example.
ns     IN A   127.0.0.1
www    IN A   192.0.2.10
www    IN A   192.0.2.11
alias  IN CNAME www.example.
deeper IN CNAME alias.example.
v6     IN AAAA 2001:db8::10
*.wild IN A   192.0.2.77
)";

// dig's lines, in any order: the resolver rotates the addresses of a name.
std::multiset<std::string> DigLines(unsigned port, const std::string& name,
                                    const std::string& type) {
    std::multiset<std::string> lines;
    const std::string output = testsupport::Dig(port, name, type);
    std::size_t start = 0;
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
        lines.insert(output.substr(start, end - start));
    return lines;
}

using Lines = std::multiset<std::string>;

class UnboundDnstap : public ::testing::Test {
protected:
    testsupport::TestFolder m_folder{"unbound-dnstap-test"};

    void SetUp() override {
        std::string whyNot;
        m_nsd = testsupport::LocalNsd::Start("example.", kZone, whyNot);
        ASSERT_TRUE(m_nsd) << whyNot;

        // Its standard error joins its output, where the counts report goes.
        m_daemon = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", PINPOSTD_PATH, "--name", "127.0.0.1:0",
            "--location", "127.0.0.2:0", "--reverse", "127.0.0.3:0", "--no-resolver", "--store",
            m_folder.Path("pdns.sqlite"), "--dnstap", "tcp:127.0.0.1:0"});
        const auto startup = testsupport::ReadDaemonStartup(*m_daemon);
        ASSERT_TRUE(startup.ready) << "pinpostd did not start";
        m_reverseUrl = "http://127.0.0.3:" + std::to_string(startup.reversePort);
        unsigned dnstapPort = 0;
        for (const std::string& line : startup.lines)
            if (line.starts_with("pinpostd: dnstap tcp:127.0.0.1:"))
                dnstapPort = std::stoul(line.substr(line.rfind(':') + 1));
        ASSERT_NE(dnstapPort, 0u) << "pinpostd did not say where dnstap comes in";

        m_unbound = testsupport::LocalUnbound::Start("example.", m_nsd->Port(), dnstapPort, whyNot);
        ASSERT_TRUE(m_unbound) << whyNot;
    }

    std::vector<std::string> Listed(const std::string& address) const {
        const auto page = RunChild(
            {PINPOST_CURL, "--silent", "--max-time", "5", m_reverseUrl + "/reverse_ip/" + address},
            10s);
        return testsupport::AllGroup1(lookup::patterns::kHostName, page.output);
    }

    // How long until every name in `names` is listed at `address`; nothing when they are not
    // within `bound`.
    std::optional<std::chrono::milliseconds> TimeUntilListed(const std::string& address,
                                                             const std::set<std::string>& names,
                                                             std::chrono::milliseconds bound) {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < bound) {
            const auto listed = Listed(address);
            if (std::all_of(names.begin(), names.end(), [&](const std::string& name) {
                    return std::find(listed.begin(), listed.end(), name) != listed.end();
                }))
                return std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - start);
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }

    std::unique_ptr<testsupport::LocalNsd> m_nsd;
    std::unique_ptr<ChildProcess> m_daemon;
    std::unique_ptr<testsupport::LocalUnbound> m_unbound;
    std::string m_reverseUrl;
};

// Unbound hands dnstap to its writer thread in batches, waking it at least once a second; the
// store is written at once. Two seconds leaves room for a busy machine.
constexpr auto kListedWithin = 2000ms;

TEST_F(UnboundDnstap, WhatDigAsksTheResolverIsListedAtItsAddress) {
    EXPECT_EQ(DigLines(m_unbound->Port(), "www.example", "A"), (Lines{"192.0.2.10", "192.0.2.11"}));
    const auto took = TimeUntilListed("192.0.2.10", {"www.example"}, kListedWithin);
    ASSERT_TRUE(took) << m_unbound->Log();
    std::cout << "listed " << took->count() << " ms after dig's answer\n";
    EXPECT_EQ(Listed("192.0.2.11"), std::vector<std::string>{"www.example"});
}

TEST_F(UnboundDnstap, ACnameChainListsTheNameAskedBesideTheCanonicalName) {
    EXPECT_EQ(DigLines(m_unbound->Port(), "deeper.example", "A"),
              (Lines{"alias.example.", "www.example.", "192.0.2.10", "192.0.2.11"}));
    EXPECT_TRUE(TimeUntilListed("192.0.2.10", {"deeper.example", "www.example"}, kListedWithin));
}

TEST_F(UnboundDnstap, AnIpv6AnswerAndManyNamesAtOneAddress) {
    EXPECT_EQ(testsupport::Dig(m_unbound->Port(), "v6.example", "AAAA"), "2001:db8::10\n");
    EXPECT_TRUE(TimeUntilListed("2001:DB8:0::10", {"v6.example"}, kListedWithin));
    std::set<std::string> asked;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "host" + std::to_string(i) + ".wild.example";
        EXPECT_EQ(testsupport::Dig(m_unbound->Port(), name, "A"), "192.0.2.77\n");
        asked.insert(name);
    }
    EXPECT_TRUE(TimeUntilListed("192.0.2.77", asked, kListedWithin));
}

TEST_F(UnboundDnstap, ANameThatDoesNotExistTeachesNothing) {
    EXPECT_EQ(testsupport::Dig(m_unbound->Port(), "missing.example", "A"), "");
    EXPECT_EQ(DigLines(m_unbound->Port(), "www.example", "A"), (Lines{"192.0.2.10", "192.0.2.11"}));
    ASSERT_TRUE(TimeUntilListed("192.0.2.10", {"www.example"}, kListedWithin));
    // pinpostd ends cleanly with the resolver still connected.
    m_daemon->Signal(SIGTERM);
    EXPECT_EQ(m_daemon->Wait(15s), std::optional<int>(0));
}

TEST_F(UnboundDnstap, CountsAreReportedWhenAskedWithWhatCameIn) {
    ASSERT_EQ(DigLines(m_unbound->Port(), "www.example", "A"), (Lines{"192.0.2.10", "192.0.2.11"}));
    ASSERT_TRUE(TimeUntilListed("192.0.2.10", {"www.example"}, kListedWithin));
    m_daemon->Signal(SIGUSR1);
    // The first report is the one asked for: none comes at start, when nothing has come in.
    std::optional<std::string> report;
    while (!report) {
        report = m_daemon->ReadLine(5s);
        ASSERT_TRUE(report) << "no counts after SIGUSR1";
        if (!report->starts_with("pinpostd: dnstap tcp:127.0.0.1:"))
            report.reset();
    }
    std::smatch counts;
    ASSERT_TRUE(std::regex_search(
        *report, counts,
        std::regex(R"(: 1 connections \(1 open, 0 refused as too many\), (\d+) messages \(0 )"
                   R"(unreadable\), (\d+) sightings, 0 dropped)")))
        << *report;
    EXPECT_GE(std::stoul(counts[1]), 1u) << *report;
    EXPECT_GE(std::stoul(counts[2]), 2u) << *report; // the two addresses of www.example
    EXPECT_TRUE(m_daemon->Running());
}

} // namespace
} // namespace pinpost::dnstap
