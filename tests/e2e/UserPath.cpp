#include "UserPath.h"

#include "TestGeoDatabase.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace pinpost::e2e {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::MakeTestGeoDatabase;
using testsupport::TestGeoFamily;

void UserPath::SetUp() {
    m_folder =
        std::filesystem::temp_directory_path() / ("pinpost-e2e-" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_folder);
    const std::string hosts = (m_folder / "hosts").string();
    std::ofstream(hosts) << "127.0.0.1 localhost\n"
                            "198.51.100.7 oslo.test\n"
                            "203.0.113.9 zurich.test\n"
                            "203.0.113.200 markup.test\n"
                            "2001:db8:1::7 reykjavik.test\n"
                            "2001:db8:2::9 zurich6.test\n";
    const std::string database = (m_folder / "city.mmdb").string();
    const std::string database6 = (m_folder / "city-ipv6.mmdb").string();
    for (const auto& [path, family] :
         {std::pair{database, TestGeoFamily::Ipv4}, std::pair{database6, TestGeoFamily::Ipv6}}) {
        const auto made = MakeTestGeoDatabase(path, family);
        ASSERT_EQ(made.status, 0) << "make-test-geodb.pl failed (is "
                                     "libmaxmind-db-writer-perl installed?)";
    }
    // The names seen at Zürich's address, as a forward-DNS data set gives them.
    const std::string seen = (m_folder / "seen.jsonl").string();
    std::ofstream(seen)
        << R"({"timestamp":"1600000000","name":"older.seen.test","type":"a","value":"203.0.113.9"})"
           "\n"
           R"({"timestamp":"1700000000","name":"Newer.Seen.Test.","type":"a","value":"203.0.113.9"})"
           "\n";
    const std::string store = (m_folder / "pdns.sqlite").string();
    const auto imported =
        testsupport::RunProgram({PINPOSTD_PATH, "import", "--store", store, seen}, 60s);
    ASSERT_EQ(imported.status, 0) << imported.output;

    m_x = XServer::Start();
    ASSERT_TRUE(m_x) << "Xvfb did not start or took no connections";
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    BeforeProgramStarts();

    m_window = std::make_unique<WindowDriver>(PINPOST_E2E_PROGRAM);
    m_bases = m_window->ServiceBases();
    const auto& bases = m_bases;
    ASSERT_EQ(bases.size(), 3u) << m_window->Transcript();
    std::vector<std::string> daemon{PINPOSTD_PATH};
    for (std::size_t i = 0; i < bases.size(); ++i) {
        ASSERT_TRUE(bases[i].starts_with("http://")) << bases[i];
        daemon.push_back(i == 0 ? "--name" : i == 1 ? "--location" : "--reverse");
        daemon.push_back(bases[i].substr(std::string_view("http://").size()));
    }
    // Reverse look-ups of the test networks go to the resolver; bounded, they cannot hold a
    // lookup on an offline machine.
    daemon.insert(daemon.end(), {"--db", database, "--db6", database6, "--hosts", hosts,
                                 "--resolve-timeout-ms", "1000", "--store", store});
    m_daemon = std::make_unique<ChildProcess>(daemon);
    ASSERT_TRUE(DaemonReady()) << "pinpostd could not serve the test build's addresses " << bases[0]
                               << " ... (taken by another run?)";

    ASSERT_TRUE(m_window->TakeKeyboard()) << "the window did not show or take the keyboard\n"
                                          << m_window->Transcript();
}

void UserPath::TearDown() {
    if (m_window) {
        // An artefact for people: the window as the X server shows it at the end.
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "." + test->name();
        std::replace(name.begin(), name.end(), '/', '-');
        std::filesystem::create_directories(PINPOST_SCREENSHOT_DIR);
        m_window->Screenshot(std::string(PINPOST_SCREENSHOT_DIR) + "/" + name + ".png");
    }
    m_window.reset();
    m_daemon.reset();
    m_x.reset();
    std::filesystem::remove_all(m_folder);
}

bool UserPath::DaemonReady() {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto line = m_daemon->ReadLine(1s);
        if (line == std::optional<std::string>("pinpostd: ready"))
            return true;
        if (!line && !m_daemon->Running())
            return false;
    }
    return false;
}

std::optional<WindowFields> UserPath::Search(const std::string& target) {
    EXPECT_TRUE(m_window->Type(target));
    EXPECT_TRUE(m_window->Key("Tab"));
    if (!m_window->AwaitFocus("sButton1")) {
        ADD_FAILURE() << "Tab did not move to Search\n" << m_window->Transcript();
        return std::nullopt;
    }
    EXPECT_TRUE(m_window->Key("space"));
    auto fields = m_window->AwaitLookup();
    if (!fields) {
        ADD_FAILURE() << "the lookup of " << target << " did not end (failure box?)\n"
                      << m_window->Transcript();
    }
    return fields;
}

nlohmann::json UserPath::CommandLineRecord(const std::string& target) {
    const auto run = testsupport::RunProgramWithInput(
        {PINPOST_CLI_PATH, "--json", "--name-service", m_bases.at(0), "--location-service",
         m_bases.at(1), "--reverse-service", m_bases.at(2), target},
        "", 60s);
    EXPECT_EQ(run.status, 0) << run.errors;
    return nlohmann::json::parse(run.output, nullptr, false);
}

} // namespace pinpost::e2e
