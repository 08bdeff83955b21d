// pinpostd with a passive-DNS store: imported by `pinpostd import`, filled by the name service's
// answers, and read back by the Pinpost client's own patterns on the reverse-IP page.

#include "ChildProcess.h"
#include "LocalDaemon.h"
#include "PassiveDnsStore.h"
#include "PatternPages.h"
#include "RawHttp.h"
#include "RecordingView.h"
#include "Search.h"
#include "TestFolder.h"
#include "TestGeoDatabase.h"
#include "WebClient.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace pinpost::daemon {
namespace {

using namespace std::chrono_literals;
using testsupport::AllGroup1;
using testsupport::ChildProcess;
using testsupport::DaemonSetup;
using testsupport::LocalDaemon;
using testsupport::ReadDaemonStartup;
using testsupport::RunChild;
using testsupport::RunChildWithInput;

// Gives each test its own folder, hosts file and store, the store filled by the real import
// command. The daemon is not started here, since tests pass it different options and some need
// none. StartDaemon has to come before StopDaemon, ReversePage and Lookup, which use the daemon or
// the URLs it sets.
class StoreDaemon : public ::testing::Test {
protected:
    // First: made before and removed after all that uses it.
    testsupport::TestFolder m_folder{"pinpostd-store-test"};

    void SetUp() override {
        m_hosts = Path("hosts");
        // oslo.test is also imported below, so it is known from both sources. learned.test is in
        // the hosts file alone, so the store can get it only by learning.
        WriteHosts("198.51.100.7 oslo.test\n203.0.113.9 learned.test\n");
        m_store = Path("pdns.sqlite");

        // The times are out of order (100, 300, 200 past 1600000000), so a newest-first listing
        // cannot come from the order of import. The capitals and the final dot of some names must
        // be gone when they are read back.
        std::ofstream data(Path("seen.jsonl"));
        data
            << R"({"timestamp":"1600000100","name":"seen-first.test","type":"a","value":"198.51.100.7"})"
            << "\n"
            << R"({"timestamp":"1600000300","name":"Seen-Last.Test.","type":"a","value":"198.51.100.7"})"
            << "\n"
            << R"({"timestamp":"1600000200","name":"OSLO.test","type":"a","value":"198.51.100.7"})"
            << "\n";
        data
            << R"({"timestamp":"1600000400","name":"v6-seen.test","type":"aaaa","value":"2001:db8:1::7"})"
            << "\n";
        // 1005 names are five more than the thousand a reverse page lists. These lines are plain
        // pairs without a time, in the same file as the JSON records.
        for (int i = 0; i < 1005; ++i)
            data << "busy" << i << ".test 192.0.2.50\n";
        // Closing writes out what the stream still buffers; otherwise the import, a process of its
        // own, could read a file that lacks its end.
        data.close();
        const auto imported =
            RunChild({PINPOSTD_PATH, "import", "--store", m_store, Path("seen.jsonl")}, 60s);
        // A fatal failure in SetUp keeps the test's body from running on a store that was not
        // filled.
        ASSERT_EQ(imported.status, 0) << imported.output;
    }

    std::string Path(const std::string& name) const { return m_folder.Path(name); }
    // Opening the stream empties the file first, and the temporary stream is closed at the end of
    // the statement, so the text is completely written when this returns.
    void WriteHosts(const std::string& text) const { std::ofstream(m_hosts) << text; }

    // Starts pinpostd on the fixture's hosts file and store, with any extra options, and keeps the
    // URLs of its three services. It returns void because ASSERT_TRUE needs that.
    void StartDaemon(std::vector<std::string> extra = {}) {
        DaemonSetup setup;
        setup.database = testsupport::TestGeoDatabasePath();
        setup.hostsFile = m_hosts;
        setup.store = m_store;
        setup.moreOptions = std::move(extra);
        m_daemon = LocalDaemon::Start(PINPOSTD_PATH, setup);
        ASSERT_TRUE(m_daemon) << "pinpostd did not start";
        m_nameUrl = m_daemon->Services().nameToAddress;
        m_locationUrl = m_daemon->Services().location;
        m_reverseUrl = m_daemon->Services().reverseIp;
    }

    // Tests that expect something to be missing from the store stop the daemon first; while it
    // runs, a missing name could merely be one not written yet.
    void StopDaemon() { EXPECT_EQ(m_daemon->Stop(SIGTERM), std::optional<int>(0)); }

    // Puts curl and its common options before the caller's arguments. Curl's own limit of 20
    // seconds ends before the 30 of RunChild, so a slow answer is reported in curl's words.
    // Without --fail an HTTP error status still exits with 0, so the check covers the transfer
    // only.
    std::string Curl(std::vector<std::string> args) const {
        args.insert(args.begin(), {PINPOST_CURL, "--silent", "--show-error", "--max-time", "20"});
        const auto result = RunChild(args, 30s);
        EXPECT_EQ(result.status, 0) << result.output;
        return result.output;
    }

    std::string ReversePage(const std::string& address) const {
        return Curl({m_reverseUrl + "/reverse_ip/" + address});
    }

    // Runs the client's whole search in this process, with its real web client and patterns,
    // against the daemon's three services. What the search shows ends up in the returned view.
    testsupport::RecordingView Lookup(const std::string& target) const {
        testsupport::RecordingView view;
        view.target = target;
        lookup::WebClient web;
        lookup::PatternMatcher matcher;
        lookup::RunSearch(view, web, matcher, {m_nameUrl, m_locationUrl, m_reverseUrl});
        return view;
    }

    std::string m_hosts;
    std::string m_store;
    // Null until StartDaemon, and the URLs below are empty until then.
    std::unique_ptr<LocalDaemon> m_daemon;
    std::string m_nameUrl, m_locationUrl, m_reverseUrl;
};

TEST_F(StoreDaemon, TheClientListsTheHostsFilesNamesThenTheStoresMostRecentFirstEachOnce) {
    StartDaemon();
    const auto view = Lookup("198.51.100.7");
    EXPECT_EQ(view.target, "198.51.100.7");
    EXPECT_EQ(view.city, "Oslo");
    // In the store alone the order would be seen-last (300), oslo (200), seen-first (100). The
    // hosts file's oslo.test goes first and is not repeated at its place in the store.
    EXPECT_EQ(view.hostNames,
              (std::vector<std::string>{"oslo.test", "seen-last.test", "seen-first.test"}));
    EXPECT_EQ(view.status, "");
}

TEST_F(StoreDaemon, AnIpv6AddressListsItsNamesWhateverItsTextForm) {
    StartDaemon();
    // Three spellings of one address: shortened, in capitals with all eight groups, and partly
    // shortened with leading zeros. The import used the first, so the other two are found only if
    // addresses are compared by value.
    for (const char* form : {"2001:db8:1::7", "2001:DB8:1:0:0:0:0:7", "2001:db8:1:0::0007"}) {
        EXPECT_EQ(AllGroup1(lookup::patterns::kHostName, ReversePage(form)),
                  std::vector<std::string>{"v6-seen.test"})
            << form;
    }
}

TEST_F(StoreDaemon, AnAddressWithMoreNamesListsTheFirstThousandAndSaysThereAreMore) {
    StartDaemon();
    const std::string page = ReversePage("192.0.2.50");
    const auto names = AllGroup1(lookup::patterns::kHostName, page);
    EXPECT_EQ(names.size(), 1000u);
    // A set drops repeats, so its size shows that the thousand names are all different.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 1000u);
    EXPECT_NE(page.find("<p>Host names at 192.0.2.50: more than 1000</p>"), std::string::npos)
        << page;
    EXPECT_NE(page.find("<p>and more not listed here</p>"), std::string::npos);

    // Text that is no address lists nothing, and is no error.
    for (const char* notAnAddress : {"busy1.test", "192.0.2.050", "192.0.2.50%20"}) {
        // busy1.test is a name in the store, but this page looks up addresses only. The other two
        // would reach the busy address if a leading zero or a trailing space were tolerated.
        const std::string other = ReversePage(notAnAddress);
        EXPECT_TRUE(AllGroup1(lookup::patterns::kHostName, other).empty()) << notAnAddress;
        EXPECT_EQ(other.find("more not listed"), std::string::npos) << notAnAddress;
    }
}

TEST_F(StoreDaemon, NamesTheNameServiceAnswersAreRememberedAfterTheHostsFileForgetsThem) {
    StartDaemon();
    // The name is asked for in mixed case and must be listed in lower case below.
    EXPECT_EQ(Lookup("Learned.Test").target, "203.0.113.9");
    // With learned.test gone from the hosts file, the reverse page can list it only from the
    // store.
    WriteHosts("198.51.100.7 oslo.test\n");
    // Learning is written in the background: wait for it, boundedly.
    std::vector<std::string> listed;
    // At most 100 tries with 100 ms between them, so about ten seconds of waiting besides the
    // requests themselves. The loop ends at the first page that lists a name.
    for (int i = 0; i < 100 && listed.empty(); ++i) {
        listed = AllGroup1(lookup::patterns::kHostName, ReversePage("203.0.113.9"));
        if (listed.empty())
            std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(listed, std::vector<std::string>{"learned.test"});
    // An address typed as it is teaches nothing: no name was answered for.
    EXPECT_EQ(Lookup("203.0.113.77").target, "203.0.113.77");
    StopDaemon();
    EXPECT_EQ(store::PassiveDnsStore::Open(m_store)->CountAt("203.0.113.77"), 0u);
}

TEST_F(StoreDaemon, NoLearnLeavesTheStoreAsItWas) {
    StartDaemon({"--no-learn"});
    const auto before = store::PassiveDnsStore::Open(m_store)->CountPairs();
    // The name is still answered, so an unchanged count means that learning was off, not that the
    // lookup failed.
    EXPECT_EQ(Lookup("learned.test").target, "203.0.113.9");
    StopDaemon(); // what it had queued is written before it ends
    EXPECT_EQ(store::PassiveDnsStore::Open(m_store)->CountPairs(), before);
}

TEST_F(StoreDaemon, PassiveDnsClientsQueryByAddressNameAndDomain) {
    StartDaemon();
    // curl fetches, jq reads each record: the fields a passive-DNS client reads, or null.
    const auto query = [this](const std::string& pathAndQuery) {
        // The single quotes keep the shell from acting on the ? and & of a query, so a query must
        // not contain one itself. zone_time_first is reduced to whether it is present, because no
        // fixed value is expected for it.
        const std::string command =
            std::string(PINPOST_CURL) + " --silent --show-error --fail '" + m_reverseUrl +
            "/pdns/query/" + pathAndQuery + "' | " + PINPOST_JQ +
            " --compact-output '[.rrname, .rrtype, .rdata, .time_first, .time_last, .count, "
            ".zone_time_first != null]'";
        // With --fail curl exits non-zero on an HTTP error, and pipefail passes that on, where jq
        // alone would succeed on empty input. The cases that expect no records therefore also
        // check that finding nothing is no error.
        const auto result = RunChild({"/bin/bash", "-c", "set -o pipefail; " + command}, 30s);
        EXPECT_EQ(result.status, 0) << pathAndQuery << "\n" << result.output;
        return result.output;
    };
    // These records come from the store alone, so oslo.test stands at its place by time instead of
    // first. limit=1&offset=1 skips seen-last.test and gives just that record. %2A is an encoded
    // *, which matches the names under test.
    const struct {
        const char* query;
        const char* records;
    } cases[] = {
        {"198.51.100.7",
         "[\"seen-last.test\",\"A\",\"198.51.100.7\",1600000300,1600000300,1,false]\n"
         "[\"oslo.test\",\"A\",\"198.51.100.7\",1600000200,1600000200,1,false]\n"
         "[\"seen-first.test\",\"A\",\"198.51.100.7\",1600000100,1600000100,1,false]\n"},
        {"198.51.100.7?limit=1&offset=1",
         "[\"oslo.test\",\"A\",\"198.51.100.7\",1600000200,1600000200,1,false]\n"},
        {"2001:DB8:1:0:0:0:0:7?rrtype=AAAA",
         "[\"v6-seen.test\",\"AAAA\",\"2001:db8:1::7\",1600000400,1600000400,1,false]\n"},
        {"Seen-Last.Test.",
         "[\"seen-last.test\",\"A\",\"198.51.100.7\",1600000300,1600000300,1,false]\n"},
        {"%2A.test?rrtype=aaaa",
         "[\"v6-seen.test\",\"AAAA\",\"2001:db8:1::7\",1600000400,1600000400,1,false]\n"},
        // An import without a time is no sighting: zone times only.
        {"busy7.test", "[\"busy7.test\",\"A\",\"192.0.2.50\",null,null,null,true]\n"},
        {"seen-last.test?rrtype=AAAA", ""},
        {"seen-last.test?rrtype=MX", ""},
        {"nothing.test", ""},
        {"192.0.2.51", ""},
        {"not%20a%20name", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(query(c.query), c.records) << c.query;

    // Paging through an address with more names than a page: each once.
    std::set<std::string> names;
    // Offsets 0, 400 and 800 give pages of 400, 400 and 205 names. A name missed between two pages
    // would leave the set short of 1005.
    for (int offset = 0; offset < 1200; offset += 400) {
        const std::string page = Curl(
            {m_reverseUrl + "/pdns/query/192.0.2.50?limit=400&offset=" + std::to_string(offset)});
        // The text searched for is 10 characters long, so the name starts at + 10 and runs to the
        // next quote. The ++at moves off the match, or find would return the same place forever.
        for (std::size_t at = 0; (at = page.find("\"rrname\":\"", at)) != std::string::npos; ++at)
            names.insert(page.substr(at + 10, page.find('"', at + 10) - at - 10));
    }
    EXPECT_EQ(names.size(), 1005u);

    // A limit that is no number is bad usage of the API.
    EXPECT_EQ(RunChild({PINPOST_CURL, "--silent", "--output", "/dev/null", "--write-out",
                        "%{http_code} %{content_type}",
                        m_reverseUrl + "/pdns/query/198.51.100.7?limit=many"},
                       30s)
                  .output,
              "400 text/html; charset=UTF-8");
    // The body is thrown away and --write-out prints only the status and type, so the output can
    // be compared whole.
    EXPECT_EQ(RunChild({PINPOST_CURL, "--silent", "--output", "/dev/null", "--write-out",
                        "%{http_code} %{content_type}", m_reverseUrl + "/pdns/query/198.51.100.7"},
                       30s)
                  .output,
              "200 application/x-ndjson");
}

TEST_F(StoreDaemon, ExportThenImportIntoAnEmptyStoreThenExportGivesTheSameBytes) {
    // Pairs known both ways, and COF records of another server with a list of addresses.
    std::ofstream(Path("more.txt"))
        << "oslo.test 198.51.100.7\n"
        << R"({"rrname":"cof.test.","rrtype":"A","rdata":["192.0.2.8","192.0.2.9"],)"
        << R"("time_first":1500000000,"time_last":1600000000,"count":12,"bailiwick":"test."})"
        << "\n";
    // Goes into the store that SetUp filled. oslo.test already has a sighting there, and this line
    // without a time adds zone times to the same pair instead of making a second one.
    ASSERT_EQ(
        RunChild({PINPOSTD_PATH, "import", "--store=" + m_store, Path("more.txt")}, 60s).status, 0);

    const auto first = RunChildWithInput({PINPOSTD_PATH, "export", "--store", m_store}, "", 60s);
    ASSERT_EQ(first.status, 0) << first.errors;
    // One line for each pair: 4 dated names, 1005 busy ones and 2 from the COF record's two
    // addresses make 1011.
    EXPECT_EQ(
        static_cast<std::uint64_t>(std::count(first.output.begin(), first.output.end(), '\n')),
        store::PassiveDnsStore::Open(m_store)->CountPairs());
    // Each address of the COF record gets a line of its own with the full count of 12. The text
    // for oslo.test stops before the zone time's value, which is not fixed; the newline ending the
    // other two shows that no zone times follow.
    for (
        const char* expected :
        {R"({"rrname":"cof.test","rrtype":"A","rdata":"192.0.2.9","time_first":1500000000,"time_last":1600000000,"count":12})"
         "\n",
         R"({"rrname":"oslo.test","rrtype":"A","rdata":"198.51.100.7","time_first":1600000200,"time_last":1600000200,"count":1,"zone_time_first":)",
         R"({"rrname":"v6-seen.test","rrtype":"AAAA","rdata":"2001:db8:1::7","time_first":1600000400,"time_last":1600000400,"count":1})"
         "\n"})
        EXPECT_NE(first.output.find(expected), std::string::npos) << expected;

    // Into an empty store through standard input.
    const std::string copy = Path("copy.sqlite");
    // The file name "-" makes import read standard input, here the bytes just exported.
    const auto imported =
        RunChildWithInput({PINPOSTD_PATH, "import", "--store", copy, "-"}, first.output, 60s);
    ASSERT_EQ(imported.status, 0) << imported.errors;
    const auto second = RunChildWithInput({PINPOSTD_PATH, "export", "--store", copy}, "", 60s);
    ASSERT_EQ(second.status, 0) << second.errors;
    // Comparing inside EXPECT_TRUE prints one sentence on a mismatch instead of both exports, each
    // over a thousand lines long.
    EXPECT_TRUE(second.output == first.output) << "the second export differs";

    // Only what was known since a time.
    const auto recent = RunChildWithInput(
        {PINPOSTD_PATH, "export", "--store", m_store, "--since=1600000300"}, "", 60s);
    // The limit is inclusive: seen-last.test was seen at exactly 1600000300 and stays, while
    // seen-first.test at 1600000100 is left out.
    ASSERT_EQ(recent.status, 0) << recent.errors;
    EXPECT_EQ(recent.output.find("seen-first.test"), std::string::npos);
    EXPECT_NE(recent.output.find("seen-last.test"), std::string::npos);
}

TEST_F(StoreDaemon, AnExportToAFullDiskFailsAndSaysSo) {
    // The order of the redirections matters: standard error first goes where the test reads it,
    // then standard output alone goes to /dev/full, where writes fail as on a full disk. The two
    // paths reach the shell as $0 and $1, so they need no quoting in the script, and exec makes
    // the exit status pinpostd's own.
    const auto full =
        RunChild({"/bin/sh", "-c", "exec \"$0\" export --store \"$1\" 2>&1 >/dev/full",
                  PINPOSTD_PATH, m_store},
                 60s);
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.output, "pinpostd export: standard output could not be written (is its disk "
                           "full?); what was written is incomplete\n");
}

TEST(StoreDaemonLife, AStoreThatCannotBeOpenedStopsTheStart) {
    // Needs no fixture, since no store is ever opened. A daemon that started in spite of the bad
    // path would keep running instead of exiting with 1, so the 20 seconds bound the wait.
    const auto result = testsupport::RunChildWithInput(
        {PINPOSTD_PATH, "--name", "127.0.0.1:0", "--location", "127.0.0.2:0", "--reverse",
         "127.0.0.3:0", "--store", "/nonexistent/folder/pdns.sqlite"},
        "", 20s);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.errors.find("/nonexistent/folder/pdns.sqlite"), std::string::npos)
        << result.errors;
    // Export must fail in the same way and name the path, rather than print nothing and succeed as
    // if the store were empty.
    const auto exported = testsupport::RunChildWithInput(
        {PINPOSTD_PATH, "export", "--store", "/nonexistent/folder/pdns.sqlite"}, "", 20s);
    EXPECT_EQ(exported.status, 1);
    EXPECT_NE(exported.errors.find("/nonexistent/folder/pdns.sqlite"), std::string::npos)
        << exported.errors;
}

} // namespace
} // namespace pinpost::daemon
