/*
 * Builds a closed world for each test and drives the real program in it. The data files and the
 * name server come first, then the X server, then the program, whose reported service addresses
 * decide where the daemon listens. Only when the daemon serves them is the keyboard taken. A
 * failed step leaves the set-up at once, so the members made later stay null, and the tear-down
 * has to cope with that.
 */
#include "UserPath.h"

#include "TestGeoDatabase.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace pinpost::e2e {

using namespace std::chrono_literals;
using testsupport::DaemonSetup;
using testsupport::LocalDaemon;
using testsupport::LocalNsd;
using testsupport::MakeTestGeoDatabase;
using testsupport::TestGeoFamily;

void UserPath::SetUp() {
    const std::string hosts = m_folder.Path("hosts");
    std::ofstream(hosts) << "127.0.0.1 localhost\n"
                            "198.51.100.7 oslo.test\n"
                            "203.0.113.9 zurich.test\n"
                            "203.0.113.200 markup.test\n"
                            "2001:db8:1::7 reykjavik.test\n"
                            "2001:db8:2::9 zurich6.test\n";
    // One database for each address family; the daemon takes them as separate files.
    const std::string database = m_folder.Path("city.mmdb");
    const std::string database6 = m_folder.Path("city-ipv6.mmdb");
    for (const auto& [path, family] :
         {std::pair{database, TestGeoFamily::Ipv4}, std::pair{database6, TestGeoFamily::Ipv6}}) {
        const auto made = MakeTestGeoDatabase(path, family);
        ASSERT_EQ(made.status, 0) << "make-test-geodb.pl failed (is "
                                     "libmaxmind-db-writer-perl installed?)";
    }
    // The names seen at Zürich's address, as a forward-DNS data set gives them.
    const std::string seen = m_folder.Path("seen.jsonl");
    // The later name has capitals and a trailing dot on purpose: the list is expected to show it
    // as newer.seen.test.
    std::ofstream(seen)
        << R"({"timestamp":"1600000000","name":"older.seen.test","type":"a","value":"203.0.113.9"})"
           "\n"
           R"({"timestamp":"1700000000","name":"Newer.Seen.Test.","type":"a","value":"203.0.113.9"})"
           "\n";
    const std::string store = m_folder.Path("pdns.sqlite");
    // The import runs to its end before the daemon is given the same store.
    const auto imported =
        testsupport::RunChild({PINPOSTD_PATH, "import", "--store", store, seen}, 60s);
    ASSERT_EQ(imported.status, 0) << imported.output;

    // The reverse zones of the test networks, as their owner's name server serves them: two
    // addresses have a PTR name, the others none.
    std::string whyNot;
    m_nameServer =
        LocalNsd::Start("arpa.",
                        "$TTL 3600\n"
                        "@ IN SOA ns.test. hostmaster.test. 1 3600 600 86400 60\n"
                        "@ IN NS ns.test.\n"
                        "7.100.51.198.in-addr.arpa. IN PTR host7.oslo.test.\n"
                        "7.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.1.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa. "
                        "IN PTR v6.reykjavik.test.\n",
                        whyNot);
    ASSERT_TRUE(m_nameServer) << whyNot;

    m_x = XServer::Start();
    ASSERT_TRUE(m_x) << "Xvfb did not start or took no connections";
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    // Last moment at which a change to the environment still reaches the program, which inherits
    // it when it starts.
    BeforeProgramStarts();

    m_window = std::make_unique<WindowDriver>(PINPOST_E2E_PROGRAM);
    // The program says which three addresses it will ask, so it has to run before the daemon can
    // be set up. Their order is name, location, reverse.
    m_bases = m_window->ServiceBases();
    const auto& bases = m_bases;
    ASSERT_EQ(bases.size(), 3u) << m_window->Transcript();
    DaemonSetup setup{
        .database = database,
        .database6 = database6,
        .hostsFile = hosts,
        .store = store,
        .resolver = true,
        .moreOptions = {"--resolver", "127.0.0.1:" + std::to_string(m_nameServer->Port())}};
    for (auto [endpoint, base] :
         {std::pair{&setup.name, bases[0]}, std::pair{&setup.location, bases[1]},
          std::pair{&setup.reverse, bases[2]}}) {
        ASSERT_TRUE(base.starts_with("http://")) << base;
        *endpoint = base.substr(std::string_view("http://").size());
    }
    m_daemon = LocalDaemon::Start(PINPOSTD_PATH, setup);
    ASSERT_TRUE(m_daemon) << "pinpostd could not serve the test build's addresses " << bases[0]
                          << " ... (taken by another run?)";

    // Typing goes to whatever has the X focus, so no test may begin before the target field has
    // it.
    ASSERT_TRUE(m_window->TakeKeyboard()) << "the window did not show or take the keyboard\n"
                                          << m_window->Transcript();
}

void UserPath::TearDown() {
    // GoogleTest calls this even after a fatal failure in the set-up, when there may be no window
    // yet.
    if (m_window) {
        // An artefact for people: the window as the X server shows it at the end.
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "." + test->name();
        // Names of parameterised tests contain slashes, which would otherwise be read as
        // directories in the file name.
        std::replace(name.begin(), name.end(), '/', '-');
        std::filesystem::create_directories(PINPOST_SCREENSHOT_DIR);
        m_window->Screenshot(std::string(PINPOST_SCREENSHOT_DIR) + "/" + name + ".png");
    }
    // The program goes first, while its services and its display still exist.
    m_window.reset();
    m_daemon.reset();
    m_x.reset();
}

std::optional<WindowFields> UserPath::Search(const std::string& target) {
    EXPECT_TRUE(m_window->Type(target));
    EXPECT_TRUE(m_window->Key("Tab"));
    // Waits for the button's own focus report, since a Space sent too early would be typed into
    // the target field.
    if (!m_window->AwaitFocus("sButton1")) {
        ADD_FAILURE() << "Tab did not move to Search\n" << m_window->Transcript();
        return std::nullopt;
    }
    EXPECT_TRUE(m_window->Key("space"));
    // On a timeout the failure is recorded here and the result is empty, so callers must check it
    // before reading fields.
    auto fields = m_window->AwaitLookup();
    if (!fields) {
        ADD_FAILURE() << "the lookup of " << target << " did not end (failure box?)\n"
                      << m_window->Transcript();
    }
    return fields;
}

nlohmann::json UserPath::CommandLineRecord(const std::string& target) {
    const auto run = testsupport::RunChildWithInput(
        {PINPOST_CLI_PATH, "--json", "--name-service", m_bases.at(0), "--location-service",
         m_bases.at(1), "--reverse-service", m_bases.at(2), target},
        "", 60s);
    EXPECT_EQ(run.status, 0) << run.errors;
    // Output that is not JSON gives a discarded value instead of an exception; callers check
    // is_object().
    return nlohmann::json::parse(run.output, nullptr, false);
}

} // namespace pinpost::e2e
