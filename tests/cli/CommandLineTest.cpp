// What pinpost accepts on its command line: bad usage ends it with status 2 before any lookup,
// and help and the version are no failure.

#include "ChildProcess.h"
#include "Loopback.h"
#include "ScriptedPeer.h"

#include <gtest/gtest.h>

namespace pinpost::cli {
namespace {

using namespace std::chrono_literals;

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string saysOnOutput; // found in standard output
    std::string saysOnErrors; // found in standard error
};

const UsageCase kUsages[] = {
    {"Help", {"--help"}, 0, "--name-service URL", ""},
    {"Version", {"--version"}, 0, "pinpost 0.1", ""},
    {"NoJobs", {"--jobs", "0", "x"}, 2, "", "--jobs"},
    {"JobsNotANumber", {"--jobs", "many", "x"}, 2, "", "--jobs"},
    {"JsonAndCsvAtOnce", {"--json", "--csv", "x"}, 2, "", "--json excludes --csv"},
    {"UnknownOption", {"--verbose", "x"}, 2, "", "--verbose"},
    {"ServiceOtherThanHttp", {"--name-service", "ftp://127.0.0.1", "x"}, 2, "", "http://"},
    {"ServiceWithAPath", {"--location-service", "http://127.0.0.1/where", "x"}, 2, "", "path"},
    {"ServiceWithoutHost", {"--reverse-service", "http://", "x"}, 2, "", "http://"},
};

void PrintTo(const UsageCase& c, std::ostream* out) {
    *out << c.name;
}

class Usage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(Usage, EndsBeforeAnyLookup) {
    const UsageCase& c = GetParam();
    // Every service a peer that would record a lookup, so that bad usage is seen to ask none.
    testsupport::ScriptedPeer peer;
    std::vector<std::string> argv{PINPOST_CLI_PATH, "--name-service", peer.BaseUrl()};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const auto run = testsupport::RunChildWithInput(argv, "", 30s);
    EXPECT_EQ(run.status, c.status) << run.errors;
    EXPECT_NE(run.output.find(c.saysOnOutput), std::string::npos) << run.output;
    EXPECT_NE(run.errors.find(c.saysOnErrors), std::string::npos) << run.errors;
    // A usage error writes no record.
    EXPECT_TRUE(c.status == 0 || run.output.empty()) << run.output;
    EXPECT_EQ(peer.Connections(), 0);
}

INSTANTIATE_TEST_SUITE_P(Arguments, Usage, ::testing::ValuesIn(kUsages),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pinpost::cli
