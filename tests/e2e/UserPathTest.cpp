// The user's path through the whole program: pinpostapp in a real X window, a target typed on
// the keyboard, Search pressed, the answers of a running pinpostd shown in the fields.

#include "ChildProcess.h"
#include "TestGeoDatabase.h"
#include "WindowDriver.h"
#include "XServer.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace pinpost::e2e {
namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::MakeTestGeoDatabase;

const std::string kNotFound = "Not Found";

bool Lists(const WindowFields& fields, const std::string& name) {
    return std::count(fields.hostNames.begin(), fields.hostNames.end(), name) == 1;
}

// One X server, one pinpostd and one program per test. The daemon gets a city database made for
// the run and a hosts file of its own, so the answers do not depend on this machine.
class UserPath : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder =
            std::filesystem::temp_directory_path() / ("pinpost-e2e-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        const std::string hosts = (m_folder / "hosts").string();
        std::ofstream(hosts) << "127.0.0.1 localhost\n"
                                "198.51.100.7 oslo.test\n"
                                "203.0.113.9 zurich.test\n"
                                "203.0.113.200 markup.test\n";
        const std::string database = (m_folder / "city.mmdb").string();
        const auto made = MakeTestGeoDatabase(database);
        ASSERT_EQ(made.status, 0) << "make-test-geodb.pl failed (is libmaxmind-db-writer-perl "
                                     "installed?)";

        m_x = XServer::Start();
        ASSERT_TRUE(m_x) << "Xvfb did not start or took no connections";
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::unsetenv("WAYLAND_DISPLAY");

        m_window = std::make_unique<WindowDriver>(PINPOST_E2E_PROGRAM);
        const auto bases = m_window->ServiceBases();
        m_bases = bases;
        ASSERT_EQ(bases.size(), 3u) << m_window->Transcript();
        std::vector<std::string> daemon{PINPOSTD_PATH};
        for (std::size_t i = 0; i < bases.size(); ++i) {
            ASSERT_TRUE(bases[i].starts_with("http://")) << bases[i];
            daemon.push_back(i == 0 ? "--name" : i == 1 ? "--location" : "--reverse");
            daemon.push_back(bases[i].substr(std::string_view("http://").size()));
        }
        // Reverse look-ups of the test networks go to the resolver; bounded, they cannot hold a
        // lookup on an offline machine.
        daemon.insert(daemon.end(),
                      {"--db", database, "--hosts", hosts, "--resolve-timeout-ms", "1000"});
        m_daemon = std::make_unique<ChildProcess>(daemon);
        ASSERT_TRUE(DaemonReady()) << "pinpostd could not serve the test build's addresses "
                                   << bases[0] << " ... (taken by another run?)";

        ASSERT_TRUE(m_window->TakeKeyboard()) << "the window did not show or take the keyboard\n"
                                              << m_window->Transcript();
    }

    void TearDown() override {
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

    bool DaemonReady() {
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

    // Types the target into the field that has the focus, moves to Search with Tab and presses
    // it with Space, as a user without a mouse does.
    std::optional<WindowFields> Search(const std::string& target) {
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

    // pinpost's JSON record of `target`, asking the services the window asks.
    nlohmann::json CommandLineRecord(const std::string& target) {
        const auto run = testsupport::RunProgramWithInput(
            {PINPOST_CLI_PATH, "--json", "--name-service", m_bases.at(0), "--location-service",
             m_bases.at(1), "--reverse-service", m_bases.at(2), target},
            "", 60s);
        EXPECT_EQ(run.status, 0) << run.errors;
        return nlohmann::json::parse(run.output, nullptr, false);
    }

    std::filesystem::path m_folder;
    std::vector<std::string> m_bases;
    std::unique_ptr<XServer> m_x;
    std::unique_ptr<ChildProcess> m_daemon;
    std::unique_ptr<WindowDriver> m_window;
};

struct LookupCase {
    const char* name;
    std::string typed;
    std::string target;
    std::string city;
    std::string country;
    std::string state;
    std::string hostName;
};

const LookupCase kLookups[] = {
    // Loopback is in no city database.
    {"LocalhostBecomesLoopbackWhichNoDatabaseLocates", "localhost", "127.0.0.1", kNotFound,
     kNotFound, kNotFound, "localhost"},
    {"AddressGivesItsCityCountryAndState", "198.51.100.7", "198.51.100.7", "Oslo", "Norway", "Oslo",
     "oslo.test"},
    {"NameGivesItsAddressAndAnAccentedCity", "zurich.test", "203.0.113.9", "Zürich", "Switzerland",
     "Zurich", "zurich.test"},
    // A record without a state shows Not Found for that field alone, and a country code the
    // country table lacks as the code. Its city holds markup: pinpostd writes "<" and ">" as
    // entities so no value can end its cell, and the window shows them as they are; "&" arrives
    // unchanged.
    {"MissingStateAloneIsNotFound", "203.0.113.200", "203.0.113.200", "A&B &lt;i&gt;x&lt;/i&gt;",
     "XK", kNotFound, "markup.test"},
};

// Test names and failure messages show the case by what the user typed.
void PrintTo(const LookupCase& lookup, std::ostream* out) {
    *out << '"' << lookup.typed << '"';
}

class Lookup : public UserPath, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(Lookup, WindowShowsWhatTheServicesKnow) {
    const LookupCase& expected = GetParam();
    const auto fields = Search(expected.typed);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->target, expected.target);
    EXPECT_EQ(fields->city, expected.city);
    EXPECT_EQ(fields->country, expected.country);
    EXPECT_EQ(fields->state, expected.state);
    // The reverse DNS name, if this machine's resolver has one, may come first.
    EXPECT_TRUE(Lists(*fields, expected.hostName)) << ::testing::PrintToString(fields->hostNames);
    EXPECT_EQ(fields->status, "");
}

// The command line runs the same lookup: for the same services it gives what the window shows.
TEST_P(Lookup, CommandLineGivesWhatTheWindowShows) {
    const auto fields = Search(GetParam().typed);
    ASSERT_TRUE(fields);
    const nlohmann::json record = CommandLineRecord(GetParam().typed);
    ASSERT_TRUE(record.is_object()) << record;
    EXPECT_EQ(record.value("target", ""), GetParam().typed);
    EXPECT_EQ(record.value("address", ""), fields->target);
    EXPECT_EQ(record.value("city", ""), fields->city);
    EXPECT_EQ(record.value("country", ""), fields->country);
    EXPECT_EQ(record.value("state", ""), fields->state);
    EXPECT_EQ(record.value("hosts", std::vector<std::string>{}), fields->hostNames);
    EXPECT_FALSE(record.contains("error")) << record;
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, Lookup, ::testing::ValuesIn(kLookups),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserPath, SecondLookupReplacesEveryAnswerOfTheFirst) {
    const auto first = Search("localhost");
    ASSERT_TRUE(first);
    ASSERT_TRUE(Lists(*first, "localhost"));

    // Back into the target field, which selects its whole text, so typing replaces it.
    ASSERT_TRUE(m_window->Key("shift+Tab"));
    ASSERT_TRUE(m_window->AwaitFocus("sEdit1")) << m_window->Transcript();
    const auto second = Search("zurich.test");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->target, "203.0.113.9");
    EXPECT_EQ(second->city, "Zürich");
    EXPECT_EQ(second->country, "Switzerland");
    EXPECT_EQ(second->state, "Zurich");
    EXPECT_TRUE(Lists(*second, "zurich.test"));
    EXPECT_FALSE(std::count(second->hostNames.begin(), second->hostNames.end(), "localhost"))
        << "the first lookup's host names were kept";
}

} // namespace
} // namespace pinpost::e2e
