// What pinpost accepts on its command line and from its environment: bad usage ends it with
// status 2 before any lookup, help and the version are no failure, the services' environment
// variables stand where no option does, and bare pinpost on a terminal says how to use it.

#include "ChildProcess.h"
#include "Loopback.h"
#include "ScriptedPeer.h"

#include <gtest/gtest.h>
#include <optional>

namespace pinpost::cli {
namespace {

using namespace std::chrono_literals;

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::optional<std::string> saysOnOutput; // found in standard output; nothing: it is empty
    std::string saysOnErrors;                // found in standard error
};

const UsageCase kUsages[] = {
    {"Help", {"--help"}, 0, "--name-service URL", ""},
    {"HelpSaysIpv4AndIpv6", {"--help"}, 0, "IPv4 address or an IPv6 address", ""},
    {"HelpNamesTheEnvironment", {"--help"}, 0, "PINPOST_LOCATION_SERVICE", ""},
    {"Version", {"--version"}, 0, "pinpost 0.1", ""},
    {"NoJobs", {"--jobs", "0", "x"}, 2, std::nullopt, "--jobs"},
    {"JobsNotANumber", {"--jobs", "many", "x"}, 2, std::nullopt, "--jobs"},
    {"JsonAndCsvAtOnce", {"--json", "--csv", "x"}, 2, std::nullopt, "--json excludes --csv"},
    {"JsonAndFieldsAtOnce", {"--json", "-f", "city", "x"}, 2, std::nullopt, "--json excludes"},
    {"UnknownField",
     {"-f", "target,town", "x"},
     2,
     std::nullopt,
     "unknown field \"town\"; the fields are target, address"},
    {"NoTimeout", {"--timeout", "0", "x"}, 2, std::nullopt, "--timeout"},
    {"UnknownOption", {"--verbose", "x"}, 2, std::nullopt, "--verbose"},
    {"ServiceOtherThanHttp",
     {"--name-service", "ftp://127.0.0.1", "x"},
     2,
     std::nullopt,
     "http://"},
    {"ServiceWithAPath",
     {"--location-service", "http://127.0.0.1/where", "x"},
     2,
     std::nullopt,
     "path"},
    {"ServiceWithoutHost", {"--reverse-service", "http://", "x"}, 2, std::nullopt, "http://"},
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
    if (c.saysOnOutput)
        EXPECT_NE(run.output.find(*c.saysOnOutput), std::string::npos) << run.output;
    else
        EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors.find(c.saysOnErrors), std::string::npos) << run.errors;
    EXPECT_EQ(peer.Connections(), 0);
}

INSTANTIATE_TEST_SUITE_P(Arguments, Usage, ::testing::ValuesIn(kUsages),
                         [](const auto& info) { return std::string(info.param.name); });

// The three services from the environment; an option wins over its variable.
TEST(Environment, NamesTheServicesUnlessAnOptionDoes) {
    testsupport::RefusingPort fromOption;
    testsupport::RefusingPort fromVariable;
    const auto run = testsupport::RunChildWithInput(
        {"/usr/bin/env", "PINPOST_NAME_SERVICE=" + fromVariable.BaseUrl(),
         "PINPOST_LOCATION_SERVICE=" + fromVariable.BaseUrl(), PINPOST_CLI_PATH, "-f", "error",
         "--location-service", fromOption.BaseUrl(), "a.test"},
        "", 30s);
    EXPECT_TRUE(run.output.starts_with("name-to-address service " + fromVariable.BaseUrl() + ":"))
        << run.output;
    EXPECT_EQ(run.status, 1);
}

TEST(Environment, ABadServiceIsAUsageError) {
    const auto run = testsupport::RunChildWithInput(
        {"/usr/bin/env", "PINPOST_REVERSE_SERVICE=http://host/path", PINPOST_CLI_PATH, "a.test"},
        "", 30s);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "pinpost: PINPOST_REVERSE_SERVICE=http://host/path: must be "
                          "http://host or http://host:port, without a path\n");
}

// Bare pinpost with a terminal for input waits for no one: it shows its usage.
TEST(Terminal, BarePinpostPrintsUsage) {
    const auto run = testsupport::RunChildWithInput(
        {PINPOST_SCRIPT, "-qec", std::string(PINPOST_CLI_PATH) + "; echo status=$?", "/dev/null"},
        "", 30s);
    EXPECT_NE(run.output.find("Usage: pinpost"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("status=2"), std::string::npos) << run.output;
}

struct CompletionCase {
    const char* name;
    std::string words; // the command line so far, the last word being completed
    std::string offered;
};

const CompletionCase kCompletions[] = {
    {"Option", "pinpost --ext", "--extract"},
    {"EveryOutputOption", "pinpost --",
     "--name-service --location-service --reverse-service "
     "--jobs --timeout --json --csv --field --extract --help "
     "--version"},
    {"FieldAfterAComma", "pinpost -f city,error_", "city,error_kind city,error_stage"},
    {"ServiceUrl", "pinpost --name-service ", "http://"},
};

void PrintTo(const CompletionCase& c, std::ostream* out) {
    *out << c.name;
}

class Completion : public ::testing::TestWithParam<CompletionCase> {};

// The installed completion, loaded by bash as bash-completion loads it, offers the options and
// the fields.
TEST_P(Completion, OffersWhatPinpostTakes) {
    const CompletionCase& c = GetParam();
    const std::string script = std::string("source ") + PINPOST_COMPLETION + "; COMP_WORDS=(" +
                               c.words + (c.words.ends_with(' ') ? "''" : "") +
                               "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _pinpost; "
                               "echo \"${COMPREPLY[*]}\"; complete -p pinpost";
    const auto run = testsupport::RunChildWithInput({"/bin/bash", "-c", script}, "", 30s);
    EXPECT_EQ(run.output, c.offered + "\ncomplete -F _pinpost pinpost\n") << run.errors;
}

INSTANTIATE_TEST_SUITE_P(Words, Completion, ::testing::ValuesIn(kCompletions),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pinpost::cli
