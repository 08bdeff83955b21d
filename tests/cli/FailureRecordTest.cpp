// A failed lookup as pinpost reports it, the real program against loopback peers that fail in
// each way a service can, at each stage: standard error says on one line which target, which
// stage, which service and why; the record carries the same line as "error", a stable
// "error_kind", the stage, and the text the window's failure box shows; the exit status is 1.

#include "ChildProcess.h"
#include "Loopback.h"
#include "ScriptedPeer.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace pinpost::cli {
namespace {

using namespace std::chrono_literals;
using testsupport::HttpResponse;
using testsupport::RefusingPort;
using testsupport::ScriptedPeer;

// Answers each service's request the way the services do, for one address.
std::string ServicePages(const std::string& head) {
    if (head.starts_with("POST /hostname-ip "))
        return HttpResponse("HTTP/1.1 200 OK",
                            "<p>Lookup IP Address: <a href=/ip/127.0.0.9>127.0.0.9</a></p>\n");
    if (head.starts_with("GET /lookups/iplocation.asp?ipaddress=127.0.0.9 "))
        return HttpResponse("HTTP/1.1 200 OK",
                            "<tr><td>City</td><td align=left><b>Testville</b></td></tr>\n"
                            "<tr><td>Country</td><td align=left><b>Testland</b></td></tr>\n"
                            "<tr><td>State or Region</td><td align=left><b>Teststate</b></td>\n");
    return HttpResponse("HTTP/1.1 404 Not Found", "");
}

enum class Peer {
    Services,
    Refusing,
    Silent,
    Unresolvable,
    NotFound,
    Oversized,
    Garbage,
    NoAddress
};

struct FailureCase {
    const char* name;
    Peer nameService, locationService, reverseService;
    const char* stage; // where it failed
    std::string kind;
    std::string cause;
    std::string windowText;
    bool serviceDown;
};

const FailureCase kFailures[] = {
    {"NameServiceRefuses", Peer::Refusing, Peer::Services, Peer::Services, "name-to-address",
     "refused", "connection refused: nothing listens at that address and port",
     "Socket Error # 10061 Connection refused.", true},
    {"LocationServiceRefuses", Peer::Services, Peer::Refusing, Peer::Services, "location",
     "refused", "connection refused: nothing listens at that address and port",
     "Socket Error # 10061 Connection refused.", true},
    {"ReverseServiceRefuses", Peer::Services, Peer::Services, Peer::Refusing, "reverse-IP",
     "refused", "connection refused: nothing listens at that address and port",
     "Socket Error # 10061 Connection refused.", true},
    {"NameServiceSilent", Peer::Silent, Peer::Services, Peer::Services, "name-to-address",
     "timeout", "timed out after 1 s without an answer", "Read timed out.", false},
    {"LocationServiceHostDoesNotResolve", Peer::Services, Peer::Unresolvable, Peer::Services,
     "location", "resolve", "no such host", "Socket Error # 11001 Host not found.", true},
    {"ReverseServiceNotFound", Peer::Services, Peer::Services, Peer::NotFound, "reverse-IP",
     "http_status", "HTTP 404 Not Found", "HTTP/1.1 404 Not Found.", false},
    {"LocationPageTooLarge", Peer::Services, Peer::Oversized, Peer::Services, "location",
     "too_large", "the page is larger than the 1 MiB a page may have", "Response body too large.",
     false},
    {"NameServiceAnswersGarbage", Peer::Garbage, Peer::Services, Peer::Services, "name-to-address",
     "bad_response", "not an HTTP response (status line: garbage)", "garbage.", false},
    {"NameServiceGivesNoAddress", Peer::NoAddress, Peer::Services, Peer::Services,
     "name-to-address", "no_address", "no address for this name", "[-] Error", false},
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

// Every kind of peer, on loopback for the length of one test.
struct Peers {
    ScriptedPeer services{ServicePages};
    ScriptedPeer notFound{[](const std::string&) {
        return HttpResponse("HTTP/1.1 404 Not Found", "<p>Not here</p>");
    }};
    ScriptedPeer oversized{[](const std::string&) {
        return HttpResponse("HTTP/1.1 200 OK", std::string(2 * 1024 * 1024, 'x'));
    }};
    ScriptedPeer garbage{[](const std::string&) { return std::string("garbage\r\n\r\n"); }};
    ScriptedPeer noAddress{[](const std::string&) {
        return HttpResponse("HTTP/1.1 200 OK", "<p>No address for that name.</p>\n");
    }};
    RefusingPort refusing;
    std::uint16_t silentPort = 0;
    // Listens and never accepts: the connection is made, no answer comes.
    int silent = testsupport::ListenOnLoopback(silentPort);
    ~Peers() { ::close(silent); }

    std::string Base(Peer peer) const {
        switch (peer) {
        case Peer::Services:
            return services.BaseUrl();
        case Peer::Refusing:
            return refusing.BaseUrl();
        case Peer::Silent:
            return testsupport::LoopbackUrl(silentPort);
        case Peer::Unresolvable:
            // A label longer than 63 bytes: no resolver can answer it, none is asked.
            return "http://" + std::string(70, 'x') + ".invalid";
        case Peer::NotFound:
            return notFound.BaseUrl();
        case Peer::Oversized:
            return oversized.BaseUrl();
        case Peer::Garbage:
            return garbage.BaseUrl();
        case Peer::NoAddress:
            break;
        }
        return noAddress.BaseUrl();
    }
};

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

class FailureRecord : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureRecord, SaysWhichStageWhichServiceAndWhy) {
    const FailureCase& c = GetParam();
    Peers peers;
    const std::string failedBase =
        peers.Base(std::string(c.stage) == "name-to-address" ? c.nameService
                   : std::string(c.stage) == "location"      ? c.locationService
                                                             : c.reverseService);
    const std::string error = std::string(c.stage) + " service " + failedBase + ": " + c.cause;
    const bool addressFound = c.kind != "no_address" && std::string(c.stage) != "name-to-address";
    const bool located = std::string(c.stage) == "reverse-IP";
    const std::string expected =
        R"({"target":"example.test","address":)" +
        std::string(addressFound ? R"("127.0.0.9")" : "null") + R"(,"city":)" +
        (located ? R"("Testville","country":"Testland","state":"Teststate")"
                 : R"(null,"country":null,"state":null)") +
        R"(,"hosts":[],"hosts_more":0,"error":)" + Quoted(error) + R"(,"error_kind":)" +
        Quoted(c.kind) + R"(,"error_stage":)" + Quoted(c.stage) + R"(,"window_error":)" +
        Quoted(c.windowText) +
        R"(,"country_code":null,"latitude":null,"longitude":null,"asn":null,"as_org":null})" + "\n";

    const auto run = testsupport::RunChildWithInput(
        {PINPOST_CLI_PATH, "--json", "--timeout", "1", "--name-service", peers.Base(c.nameService),
         "--location-service", peers.Base(c.locationService), "--reverse-service",
         peers.Base(c.reverseService), "example.test"},
        "", 60s);
    EXPECT_EQ(run.output, expected);
    EXPECT_EQ(run.errors, "pinpost: example.test: " + error +
                              (c.serviceDown ? " (not asking it again)" : "") + "\n");
    EXPECT_EQ(run.status, 1);

    // The record is data a JSON reader takes as it is.
    const auto read = testsupport::RunChildWithInput({PINPOST_JQ, "-c", "."}, run.output, 30s);
    EXPECT_EQ(read.status, 0) << read.errors;
    EXPECT_EQ(read.output, expected);
    const auto kind =
        testsupport::RunChildWithInput({PINPOST_JQ, "-r", ".error_kind"}, run.output, 30s);
    EXPECT_EQ(kind.output, c.kind + "\n");
}

INSTANTIATE_TEST_SUITE_P(Peers, FailureRecord, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// A service that is down fails every target the same way: standard error says so once, the
// service is not asked again, and each target still has its record.
TEST(ServiceDown, IsSaidOnceAndNotAskedAgain) {
    RefusingPort refusing;
    ScriptedPeer services(ServicePages);
    std::string input;
    for (int i = 0; i < 40; ++i)
        input += "target-" + std::to_string(i) + ".test\n";
    const auto run = testsupport::RunChildWithInput(
        {PINPOST_CLI_PATH, "-f", "target,error_kind", "--jobs", "4", "--name-service",
         services.BaseUrl(), "--location-service", refusing.BaseUrl(), "--reverse-service",
         services.BaseUrl()},
        input, 60s);
    std::string expected;
    for (int i = 0; i < 40; ++i)
        expected += "target-" + std::to_string(i) + ".test\trefused\n";
    EXPECT_EQ(run.output, expected);
    EXPECT_EQ(run.status, 1);
    const std::string error = "location service " + refusing.BaseUrl() +
                              ": connection refused: nothing listens at that address and port";
    // One line for the target that found the service down, one for all the others.
    const std::size_t first = run.errors.find(error + " (not asking it again)\n");
    ASSERT_NE(first, std::string::npos) << run.errors;
    EXPECT_TRUE(run.errors.starts_with("pinpost: target-")) << run.errors;
    EXPECT_TRUE(run.errors.ends_with(
        "pinpost: 39 more targets failed without asking again: " + error + "\n"))
        << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 2) << run.errors;
    // The name service was asked for every target; each lookup stopped at the location stage,
    // which at most the jobs that were already on their way to it asked.
    EXPECT_EQ(services.Connections(), 40);
}

// A service that takes connections and never answers is given up after three time-outs in a
// row: the targets after them do not wait.
TEST(ServiceDown, SilentServiceIsGivenUpAfterThreeTimeouts) {
    std::uint16_t port = 0;
    const int silent = testsupport::ListenOnLoopback(port);
    const auto start = std::chrono::steady_clock::now();
    const auto run =
        testsupport::RunChildWithInput({PINPOST_CLI_PATH, "-f", "target,error_kind", "--timeout",
                                        "0.5", "--name-service", testsupport::LoopbackUrl(port)},
                                       "a.test\nb.test\nc.test\nd.test\ne.test\nf.test\n", 60s);
    const auto took = std::chrono::steady_clock::now() - start;
    ::close(silent);
    EXPECT_EQ(run.output, "a.test\ttimeout\nb.test\ttimeout\nc.test\ttimeout\nd.test\ttimeout\n"
                          "e.test\ttimeout\nf.test\ttimeout\n");
    const std::string error = "name-to-address service " + testsupport::LoopbackUrl(port) +
                              ": timed out after 0.5 s without an answer";
    EXPECT_EQ(run.errors, "pinpost: a.test: " + error + "\npinpost: b.test: " + error +
                              "\npinpost: c.test: " + error +
                              " (not asking it again)\npinpost: 3 more targets failed without "
                              "asking again: " +
                              error + "\n");
    EXPECT_LT(took, 3s);
}

} // namespace
} // namespace pinpost::cli
