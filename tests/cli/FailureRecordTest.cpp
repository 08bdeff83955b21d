// A failed lookup as pinpost reports it: against loopback peers that refuse or answer with an
// error, the record carries the text the window's failure box shows (its full stop rule
// included) and the fields as far as the lookup got; standard error says the same on one line.

#include "ChildProcess.h"
#include "Loopback.h"
#include "ScriptedPeer.h"

#include <gtest/gtest.h>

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

std::string ErrorStatusPage(const std::string&) {
    return HttpResponse("HTTP/1.1 500 <b>x</b>", "");
}

std::string PageWithoutAddress(const std::string&) {
    return HttpResponse("HTTP/1.1 200 OK", "<p>No address for that name.</p>\n");
}

enum class Peer { Services, Refusing, ErrorStatus, NoAddress };

struct FailureCase {
    const char* name;
    Peer nameService, locationService, reverseService;
    std::string line;  // the JSON record, without its LF
    std::string error; // standard error
};

const FailureCase kFailures[] = {
    // "Connection refused." already ends in a full stop: none is added.
    {"NameServiceRefuses", Peer::Refusing, Peer::Refusing, Peer::Refusing,
     R"({"target":"example.test","address":null,"city":null,"country":null,"state":null,)"
     R"("hosts":[],"error":"Socket Error # 10061\r\nConnection refused."})",
     "pinpost: example.test: Socket Error # 10061 Connection refused.\n"},
    {"LocationServiceRefuses", Peer::Services, Peer::Refusing, Peer::Refusing,
     R"({"target":"example.test","address":"127.0.0.9","city":null,"country":null,)"
     R"("state":null,"hosts":[],"error":"Socket Error # 10061\r\nConnection refused."})",
     "pinpost: example.test: Socket Error # 10061 Connection refused.\n"},
    {"ReverseServiceRefuses", Peer::Services, Peer::Services, Peer::Refusing,
     R"({"target":"example.test","address":"127.0.0.9","city":"Testville",)"
     R"("country":"Testland","state":"Teststate","hosts":[],)"
     R"("error":"Socket Error # 10061\r\nConnection refused."})",
     "pinpost: example.test: Socket Error # 10061 Connection refused.\n"},
    // A status line ends in a character above the full stop: one is added, and its markup is
    // text.
    {"StatusLineGetsAFullStop", Peer::ErrorStatus, Peer::ErrorStatus, Peer::ErrorStatus,
     R"({"target":"example.test","address":null,"city":null,"country":null,"state":null,)"
     R"("hosts":[],"error":"HTTP/1.1 500 <b>x</b>."})",
     "pinpost: example.test: HTTP/1.1 500 <b>x</b>.\n"},
    {"NameServiceGivesNoAddress", Peer::NoAddress, Peer::Services, Peer::Services,
     R"({"target":"example.test","address":null,"city":null,"country":null,"state":null,)"
     R"("hosts":[],"error":"[-] Error"})",
     "pinpost: example.test: [-] Error\n"},
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class FailureRecord : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureRecord, CarriesTheFailureBoxTextAndTheFieldsSoFar) {
    ScriptedPeer services(ServicePages);
    ScriptedPeer errorStatus(ErrorStatusPage);
    ScriptedPeer noAddress(PageWithoutAddress);
    RefusingPort refusing;
    const auto base = [&](Peer peer) {
        switch (peer) {
        case Peer::Services:
            return services.BaseUrl();
        case Peer::ErrorStatus:
            return errorStatus.BaseUrl();
        case Peer::NoAddress:
            return noAddress.BaseUrl();
        case Peer::Refusing:
            break;
        }
        return refusing.BaseUrl();
    };
    const FailureCase& c = GetParam();
    const auto run = testsupport::RunChildWithInput(
        {PINPOST_CLI_PATH, "--json", "--name-service", base(c.nameService), "--location-service",
         base(c.locationService), "--reverse-service", base(c.reverseService), "example.test"},
        "", 60s);
    EXPECT_EQ(run.output, c.line + "\n");
    EXPECT_EQ(run.errors, c.error);
    EXPECT_EQ(run.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Peers, FailureRecord, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pinpost::cli
