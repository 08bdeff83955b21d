// pinpost against a running pinpostd: each way of writing a record, the targets' order with one
// job and with several, and targets read from standard input.

#include "ChildProcess.h"
#include "LocalDaemon.h"
#include "TestGeoDatabase.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace pinpost::cli {
namespace {

using namespace std::chrono_literals;
using testsupport::LocalDaemon;
using testsupport::ProgramStreams;

// One pinpostd for the suite, with the test city database and a hosts file of its own.
class PinpostAgainstDaemon : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = std::filesystem::temp_directory_path() /
                 ("pinpost-cli-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const std::string hosts = (folder / "hosts").string();
        std::ofstream(hosts) << "127.0.0.1 localhost pinpost-test-host\n"
                                "198.51.100.7 oslo.test\n"
                                "203.0.113.9 zurich.test\n"
                                "203.0.113.200 markup.test\n";
        daemon = LocalDaemon::Start(PINPOSTD_PATH, testsupport::TestGeoDatabasePath(), hosts);
    }

    static void TearDownTestSuite() {
        daemon.reset();
        std::filesystem::remove_all(folder);
    }

    void SetUp() override { ASSERT_TRUE(daemon) << "pinpostd did not start"; }

    // pinpost pointed at the suite's pinpostd.
    static ProgramStreams Pinpost(const std::vector<std::string>& arguments,
                                  const std::string& input = {}) {
        std::vector<std::string> argv{PINPOST_CLI_PATH,
                                      "--name-service",
                                      daemon->Services().nameToAddress,
                                      "--location-service",
                                      daemon->Services().location,
                                      "--reverse-service",
                                      daemon->Services().reverseIp};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return testsupport::RunChildWithInput(argv, input, 60s);
    }

    static inline std::filesystem::path folder;
    static inline std::unique_ptr<LocalDaemon> daemon;
};

struct JsonCase {
    const char* name;
    std::string target;
    std::string line; // without its LF
    int status;
};

// The same targets and answers as the window's end-to-end lookups.
const JsonCase kJsonCases[] = {
    {"AddressGivesItsCityCountryAndState", "198.51.100.7",
     R"({"target":"198.51.100.7","address":"198.51.100.7","city":"Oslo","country":"Norway",)"
     R"("state":"Oslo","hosts":["oslo.test"]})",
     0},
    {"NameGivesItsAddressAndAnAccentedCity", "zurich.test",
     R"({"target":"zurich.test","address":"203.0.113.9","city":"Zürich",)"
     R"("country":"Switzerland","state":"Zurich","hosts":["zurich.test"]})",
     0},
    // Values as the page holds them: pinpostd's entities stay, as the window shows them.
    {"MissingStateAloneIsNotFound", "203.0.113.200",
     R"({"target":"203.0.113.200","address":"203.0.113.200","city":"A&B &lt;i&gt;x&lt;/i&gt;",)"
     R"("country":"XK","state":"Not Found","hosts":["markup.test"]})",
     0},
    {"LoopbackIsInNoCityDatabaseAndHasTwoNames", "localhost",
     R"({"target":"localhost","address":"127.0.0.1","city":"Not Found","country":"Not Found",)"
     R"("state":"Not Found","hosts":["localhost","pinpost-test-host"]})",
     0},
    // The name service's page has no address: the lookup stops with the window's error status
    // and sets no field.
    {"UnknownNameFailsWithTheErrorStatus", "no-such-host.invalid",
     R"({"target":"no-such-host.invalid","address":null,"city":null,"country":null,)"
     R"("state":null,"hosts":[],"error":"[-] Error"})",
     1},
};

void PrintTo(const JsonCase& c, std::ostream* out) {
    *out << c.target;
}

class JsonRecord : public PinpostAgainstDaemon, public ::testing::WithParamInterface<JsonCase> {};

TEST_P(JsonRecord, IsOneLineWithWhatTheWindowWouldShow) {
    const auto run = Pinpost({"--json", GetParam().target});
    EXPECT_EQ(run.output, GetParam().line + "\n");
    EXPECT_EQ(run.status, GetParam().status) << run.errors;
}

INSTANTIATE_TEST_SUITE_P(Targets, JsonRecord, ::testing::ValuesIn(kJsonCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every case several times over, in an order that mixes quick and failing lookups.
std::vector<const JsonCase*> ManyTargets() {
    std::vector<const JsonCase*> targets;
    for (int round = 0; round < 12; ++round)
        for (std::size_t i = 0; i < std::size(kJsonCases); ++i)
            targets.push_back(
                &kJsonCases[(i * 3 + static_cast<std::size_t>(round)) % std::size(kJsonCases)]);
    return targets;
}

class Jobs : public PinpostAgainstDaemon, public ::testing::WithParamInterface<const char*> {};

TEST_P(Jobs, OutputFollowsTheInputOrderAndAFailureStopsNoOtherTarget) {
    std::string input;
    std::string expected;
    for (const JsonCase* c : ManyTargets()) {
        input += c->target + "\n";
        expected += c->line + "\n";
    }
    const auto run = Pinpost({"--json", "--jobs", GetParam()}, input);
    EXPECT_EQ(run.output, expected);
    EXPECT_EQ(run.status, 1);
    // Standard error is no terminal here: the failures alone, no progress line.
    EXPECT_EQ(run.errors.find("looked up"), std::string::npos) << run.errors;
}

INSTANTIATE_TEST_SUITE_P(OneAndMany, Jobs, ::testing::Values("1", "8"),
                         [](const auto& info) { return "Jobs" + std::string(info.param); });

TEST_F(PinpostAgainstDaemon, DashReadsStandardInputWhereItStands) {
    const auto run =
        Pinpost({"--csv", "localhost", "-", "oslo.test"}, "zurich.test\r\n\n203.0.113.200\n");
    EXPECT_EQ(run.output, "target,address,city,country,state,hosts,error\r\n"
                          "localhost,127.0.0.1,Not Found,Not Found,Not Found,"
                          "localhost pinpost-test-host,\r\n"
                          "zurich.test,203.0.113.9,Zürich,Switzerland,Zurich,zurich.test,\r\n"
                          "203.0.113.200,203.0.113.200,A&B &lt;i&gt;x&lt;/i&gt;,XK,Not Found,"
                          "markup.test,\r\n"
                          "oslo.test,198.51.100.7,Oslo,Norway,Oslo,oslo.test,\r\n");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
}

TEST_F(PinpostAgainstDaemon, TextBlocksForPeopleAndFailuresOnStandardError) {
    const auto run = Pinpost({"localhost", "no-such-host.invalid"});
    EXPECT_EQ(run.output, "target:  localhost\n"
                          "address: 127.0.0.1\n"
                          "city:    Not Found\n"
                          "country: Not Found\n"
                          "state:   Not Found\n"
                          "hosts:   localhost\n"
                          "         pinpost-test-host\n"
                          "\n"
                          "target:  no-such-host.invalid\n"
                          "error:   [-] Error\n"
                          "\n");
    EXPECT_EQ(run.errors, "pinpost: no-such-host.invalid: [-] Error\n");
    EXPECT_EQ(run.status, 1);
}

// On a terminal (script(1) gives the program one), many targets show how far the run is.
TEST_F(PinpostAgainstDaemon, ProgressLineOnATerminal) {
    std::string command = std::string(PINPOST_CLI_PATH) + " --json --name-service " +
                          daemon->Services().nameToAddress + " --location-service " +
                          daemon->Services().location + " --reverse-service " +
                          daemon->Services().reverseIp;
    for (int i = 0; i < 25; ++i)
        command += " 198.51.100.7";
    const auto run =
        testsupport::RunChildWithInput({PINPOST_SCRIPT, "-qec", command, "/dev/null"}, "", 60s);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("pinpost: 25/25 looked up, 0 failed"), std::string::npos)
        << run.output;
}

TEST_F(PinpostAgainstDaemon, NoTargetsIsNoFailure) {
    const auto run = Pinpost({"--json"}, "\n\n");
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.status, 0) << run.errors;
}

} // namespace
} // namespace pinpost::cli
