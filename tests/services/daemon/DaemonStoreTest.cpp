// pinpostd with a passive-DNS store: imported by `pinpostd import`, filled by the name service's
// answers, and read back by the Pinpost client's own patterns on the reverse-IP page.

#include "ChildProcess.h"
#include "DaemonStartup.h"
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
using testsupport::ReadDaemonStartup;
using testsupport::RunProgram;

class DaemonWithStore : public ::testing::Test {
protected:
    // First: made before and removed after all that uses it.
    testsupport::TestFolder m_folder{"pinpostd-store-test"};

    void SetUp() override {
        m_hosts = Path("hosts");
        WriteHosts("198.51.100.7 oslo.test\n203.0.113.9 learned.test\n");
        m_store = Path("pdns.sqlite");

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
        for (int i = 0; i < 1005; ++i)
            data << "busy" << i << ".test 192.0.2.50\n";
        data.close();
        const auto imported =
            RunProgram({PINPOSTD_PATH, "import", "--store", m_store, Path("seen.jsonl")}, 60s);
        ASSERT_EQ(imported.status, 0) << imported.output;
    }

    std::string Path(const std::string& name) const { return m_folder.Path(name); }
    void WriteHosts(const std::string& text) const { std::ofstream(m_hosts) << text; }

    void StartDaemon(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{
            PINPOSTD_PATH, "--name",      "127.0.0.1:0",
            "--location",  "127.0.0.2:0", "--reverse",
            "127.0.0.3:0", "--db",        testsupport::TestGeoDatabasePath(),
            "--hosts",     m_hosts,       "--no-resolver",
            "--store",     m_store};
        args.insert(args.end(), extra.begin(), extra.end());
        m_daemon = std::make_unique<ChildProcess>(args);
        const auto startup = ReadDaemonStartup(*m_daemon);
        ASSERT_TRUE(startup.ready) << "pinpostd did not start";
        m_nameUrl = "http://127.0.0.1:" + std::to_string(startup.namePort);
        m_locationUrl = "http://127.0.0.2:" + std::to_string(startup.locationPort);
        m_reverseUrl = "http://127.0.0.3:" + std::to_string(startup.reversePort);
    }

    void StopDaemon() {
        m_daemon->Signal(SIGTERM);
        EXPECT_EQ(m_daemon->Wait(15s), std::optional<int>(0));
    }

    std::string Curl(std::vector<std::string> args) const {
        args.insert(args.begin(), {PINPOST_CURL, "--silent", "--show-error", "--max-time", "20"});
        const auto result = RunProgram(args, 30s);
        EXPECT_EQ(result.status, 0) << result.output;
        return result.output;
    }

    std::string ReversePage(const std::string& address) const {
        return Curl({m_reverseUrl + "/reverse_ip/" + address});
    }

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
    std::unique_ptr<ChildProcess> m_daemon;
    std::string m_nameUrl, m_locationUrl, m_reverseUrl;
};

TEST_F(DaemonWithStore, TheClientListsTheHostsFilesNamesThenTheStoresMostRecentFirstEachOnce) {
    StartDaemon();
    const auto view = Lookup("198.51.100.7");
    EXPECT_EQ(view.target, "198.51.100.7");
    EXPECT_EQ(view.city, "Oslo");
    EXPECT_EQ(view.hostNames,
              (std::vector<std::string>{"oslo.test", "seen-last.test", "seen-first.test"}));
    EXPECT_EQ(view.status, "");
}

TEST_F(DaemonWithStore, AnIpv6AddressListsItsNamesWhateverItsTextForm) {
    StartDaemon();
    for (const char* form : {"2001:db8:1::7", "2001:DB8:1:0:0:0:0:7", "2001:db8:1:0::0007"}) {
        EXPECT_EQ(AllGroup1(lookup::patterns::kHostName, ReversePage(form)),
                  std::vector<std::string>{"v6-seen.test"})
            << form;
    }
}

TEST_F(DaemonWithStore, AnAddressWithMoreNamesListsTheFirstThousandAndSaysThereAreMore) {
    StartDaemon();
    const std::string page = ReversePage("192.0.2.50");
    const auto names = AllGroup1(lookup::patterns::kHostName, page);
    EXPECT_EQ(names.size(), 1000u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 1000u);
    EXPECT_NE(page.find("<p>Host names at 192.0.2.50: more than 1000</p>"), std::string::npos)
        << page;
    EXPECT_NE(page.find("<p>and more not listed here</p>"), std::string::npos);

    // Text that is no address lists nothing, and is no error.
    for (const char* notAnAddress : {"busy1.test", "192.0.2.050", "192.0.2.50%20"}) {
        const std::string other = ReversePage(notAnAddress);
        EXPECT_TRUE(AllGroup1(lookup::patterns::kHostName, other).empty()) << notAnAddress;
        EXPECT_EQ(other.find("more not listed"), std::string::npos) << notAnAddress;
    }
}

TEST_F(DaemonWithStore, NamesTheNameServiceAnswersAreRememberedAfterTheHostsFileForgetsThem) {
    StartDaemon();
    EXPECT_EQ(Lookup("Learned.Test").target, "203.0.113.9");
    WriteHosts("198.51.100.7 oslo.test\n");
    // Learning is written in the background: wait for it, boundedly.
    std::vector<std::string> listed;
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

TEST_F(DaemonWithStore, NoLearnLeavesTheStoreAsItWas) {
    StartDaemon({"--no-learn"});
    const auto before = store::PassiveDnsStore::Open(m_store)->CountPairs();
    EXPECT_EQ(Lookup("learned.test").target, "203.0.113.9");
    StopDaemon(); // what it had queued is written before it ends
    EXPECT_EQ(store::PassiveDnsStore::Open(m_store)->CountPairs(), before);
}

TEST(DaemonStoreLife, AStoreThatCannotBeOpenedStopsTheStart) {
    const auto result =
        RunProgram({PINPOSTD_PATH, "--name", "127.0.0.1:0", "--location", "127.0.0.2:0",
                    "--reverse", "127.0.0.3:0", "--store", "/nonexistent/folder/pdns.sqlite"},
                   20s);
    EXPECT_EQ(result.status, 2);
}

} // namespace
} // namespace pinpost::daemon
