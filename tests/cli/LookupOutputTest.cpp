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

// One pinpostd for the suite, with the test city database, AS tables and a hosts file of its own.
class PinpostAgainstDaemon : public ::testing::Test {
public:
    static const lookup::ServiceUrls& Services() { return daemon->Services(); }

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
        // 203.0.113.200 and loopback are in no AS range.
        const std::string asn = (folder / "asn-ipv4.csv").string();
        const std::string asn6 = (folder / "asn-ipv6.csv").string();
        std::ofstream(asn) << "198.51.100.0,198.51.100.255,2119,Telenor Norge AS\n"
                              "203.0.113.0,203.0.113.127,559,"
                              "\"SWITCH, \"\"Swiss\"\" <Education> & Research\"\n";
        std::ofstream(asn6) << "2001:db8::,2001:db8:ffff:ffff:ffff:ffff:ffff:ffff,64496,Six\n";
        daemon = LocalDaemon::Start(PINPOSTD_PATH, testsupport::TestGeoDatabasePath(), hosts,
                                    {"--asn", asn, "--asn6", asn6});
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

    // A shell command running pinpost --json on `count` copies of one address.
    static std::string PinpostCommand(int count) {
        std::string command = std::string(PINPOST_CLI_PATH) + " --json --name-service " +
                              Services().nameToAddress + " --location-service " +
                              Services().location + " --reverse-service " + Services().reverseIp;
        for (int i = 0; i < count; ++i)
            command += " 198.51.100.7";
        return command;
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

#define NO_EXTRAS                                                                                  \
    R"(,"country_code":null,"latitude":null,"longitude":null,"asn":null,"as_org":null)"

// The same targets and answers as the window's end-to-end lookups, as data: what the page lacked
// is null and entities are decoded. $NAME_SERVICE stands for the name service's URL.
const JsonCase kJsonCases[] = {
    {"AddressGivesItsCityCountryAndState", "198.51.100.7",
     R"({"target":"198.51.100.7","address":"198.51.100.7","city":"Oslo","country":"Norway",)"
     R"("state":"Oslo","hosts":["oslo.test"],"hosts_more":0,"error":null,"error_kind":null,)"
     R"("error_stage":null,"window_error":null,"country_code":"NO","latitude":59.9127,)"
     R"("longitude":10.7461,"asn":2119,"as_org":"Telenor Norge AS"})",
     0},
    {"NameGivesItsAddressAndAnAccentedCity", "zurich.test",
     R"({"target":"zurich.test","address":"203.0.113.9","city":"Zürich",)"
     R"("country":"Switzerland","state":"Zurich","hosts":["zurich.test"],"hosts_more":0,)"
     R"("error":null,"error_kind":null,"error_stage":null,"window_error":null,)"
     R"("country_code":"CH","latitude":47.3769,"longitude":8.5417,"asn":559,)"
     R"("as_org":"SWITCH, \"Swiss\" <Education> & Research"})",
     0},
    // The page escapes the markup in the city's name (the window shows it so): decoded here.
    {"MissingStateAloneIsNullAndMarkupIsText", "203.0.113.200",
     R"({"target":"203.0.113.200","address":"203.0.113.200","city":"A&B <i>x</i>",)"
     R"("country":"XK","state":null,"hosts":["markup.test"],"hosts_more":0,"error":null,)"
     R"("error_kind":null,"error_stage":null,"window_error":null,"country_code":"XK",)"
     R"("latitude":42.6629,"longitude":21.1655,"asn":null,"as_org":null})",
     0},
    {"LoopbackIsInNoCityDatabaseAndHasTwoNames", "localhost",
     R"({"target":"localhost","address":"127.0.0.1","city":null,"country":null,)"
     R"("state":null,"hosts":["localhost","pinpost-test-host"],"hosts_more":0,"error":null,)"
     R"("error_kind":null,"error_stage":null,"window_error":null)" NO_EXTRAS "}",
     0},
    // The name service's page has no address: the lookup stops with the window's error status
    // and sets no field.
    {"UnknownNameFailsWithNoAddress", "no-such-host.invalid",
     R"({"target":"no-such-host.invalid","address":null,"city":null,"country":null,)"
     R"("state":null,"hosts":[],"hosts_more":0,"error":"name-to-address service )"
     R"($NAME_SERVICE: no address for this name","error_kind":"no_address",)"
     R"("error_stage":"name-to-address","window_error":"[-] Error")" NO_EXTRAS "}",
     1},
};

void PrintTo(const JsonCase& c, std::ostream* out) {
    *out << c.target;
}

class JsonRecord : public PinpostAgainstDaemon, public ::testing::WithParamInterface<JsonCase> {};

// The record a case expects, with its LF.
std::string Expected(const JsonCase& c) {
    std::string line = c.line;
    const std::string placeholder = "$NAME_SERVICE";
    if (const std::size_t at = line.find(placeholder); at != std::string::npos)
        line.replace(at, placeholder.size(), PinpostAgainstDaemon::Services().nameToAddress);
    return line + "\n";
}

TEST_P(JsonRecord, IsOneLineOfData) {
    const auto run = Pinpost({"--json", GetParam().target});
    EXPECT_EQ(run.output, Expected(GetParam()));
    EXPECT_EQ(run.status, GetParam().status) << run.errors;
    // A JSON reader takes it as it is.
    const auto read = testsupport::RunChildWithInput({PINPOST_JQ, "-c", "."}, run.output, 30s);
    EXPECT_EQ(read.output, Expected(GetParam()));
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
        expected += Expected(*c);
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
    EXPECT_EQ(
        run.output,
        "target,address,city,country,state,hosts,hosts_more,error,error_kind,"
        "error_stage,window_error,country_code,latitude,longitude,asn,as_org\r\n"
        "localhost,127.0.0.1,,,,localhost pinpost-test-host,0,,,,,,,,,\r\n"
        "zurich.test,203.0.113.9,Zürich,Switzerland,Zurich,zurich.test,0,,,,,CH,47.3769,"
        "8.5417,559,\"SWITCH, \"\"Swiss\"\" <Education> & Research\"\r\n"
        "203.0.113.200,203.0.113.200,A&B <i>x</i>,XK,,markup.test,0,,,,,XK,42.6629,21.1655,,\r\n"
        "oslo.test,198.51.100.7,Oslo,Norway,Oslo,oslo.test,0,,,,,NO,59.9127,10.7461,2119,"
        "Telenor Norge AS\r\n");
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
                          "error:   name-to-address service " +
                              Services().nameToAddress +
                              ": no address for this name\n"
                              "\n");
    EXPECT_EQ(run.errors, "pinpost: no-such-host.invalid: name-to-address service " +
                              Services().nameToAddress + ": no address for this name\n");
    EXPECT_EQ(run.status, 1);
}

// On a terminal (script(1) gives the program one) with the records going to a file, many
// targets show how far the run is; the records are untouched by it.
TEST_F(PinpostAgainstDaemon, ProgressWhenTheRecordsGoElsewhere) {
    const std::string records = (folder / "progress-records").string();
    const auto run = testsupport::RunChildWithInput(
        {PINPOST_SCRIPT, "-qec", PinpostCommand(25) + " > " + records, "/dev/null"}, "", 60s);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("pinpost: 25/25 looked up, 0 failed"), std::string::npos)
        << run.output;
    std::ifstream file(records);
    int lines = 0;
    for (std::string line; std::getline(file, line); ++lines)
        EXPECT_TRUE(line.starts_with(R"({"target":"198.51.100.7",)")) << line;
    EXPECT_EQ(lines, 25);
}

// Records and standard error on one terminal: no progress line, and every record starts at
// the beginning of a line.
TEST_F(PinpostAgainstDaemon, RecordsOnATerminalStartTheirLines) {
    const auto run = testsupport::RunChildWithInput(
        {PINPOST_SCRIPT, "-qec", PinpostCommand(25), "/dev/null"}, "", 60s);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("looked up"), std::string::npos) << run.output;
    int records = 0;
    for (std::size_t at = run.output.find(R"({"target")"); at != std::string::npos;
         at = run.output.find(R"({"target")", at + 1), ++records)
        EXPECT_TRUE(at == 0 || run.output[at - 1] == '\n') << run.output.substr(0, at);
    EXPECT_EQ(records, 25);
}

TEST_F(PinpostAgainstDaemon, NoTargetsIsNoFailure) {
    const auto run = Pinpost({"--json"}, "\n\n  \n# only a comment\n");
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.status, 0) << run.errors;
}

} // namespace
} // namespace pinpost::cli
