// pinpostd as its users meet it: the executable on loopback ports, asked by curl, by raw bytes
// and by the Pinpost client itself.

#include "ChildProcess.h"
#include "HostileClient.h"
#include "LocalDaemon.h"
#include "PatternPages.h"
#include "RawHttp.h"
#include "RecordingView.h"
#include "ScriptedNameServer.h"
#include "Search.h"
#include "TestFolder.h"
#include "TestGeoDatabase.h"
#include "WebClient.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace pinpost::daemon {
namespace {

using namespace std::chrono_literals;
using testsupport::AllGroup1;
using testsupport::DaemonSetup;
using testsupport::FirstGroup2;
using testsupport::LocalDaemon;
using testsupport::RawExchange;
using testsupport::ReadDaemonStartup;
using testsupport::RunChild;
using testsupport::RunChildWithInput;
using Maybe = std::optional<std::string>;

// The exact bytes the Pinpost client sends to look up "localhost".
std::string ClientFormRequest(int port, const std::string& value) {
    // The header gives this boundary bare. In the body each delimiter has two more hyphens in
    // front, and the last one has two behind it as well, which marks the end of the form.
    const std::string boundary = "--------121526133512123";
    // Built before the head, because Content-Length must state its exact size. The body has a
    // blank line of its own after the part's header, so code that looks for the end of the head
    // must take the first blank line in the whole request.
    const std::string body = "--" + boundary +
                             "\r\nContent-Disposition: form-data; name=\"DOMAINNAME\"\r\n\r\n" +
                             value + "\r\n--" + boundary + "--\r\n";
    // Host names the address and port of the name service itself. The services check that header,
    // so a request with a foreign host here would be refused instead of looked up.
    return "POST /hostname-ip HTTP/1.0\r\n"
           "Connection: keep-alive\r\n"
           "Content-Type: multipart/form-data; boundary=" +
           boundary + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nAccept: text/html, */*\r\nAccept-Encoding: identity\r\n"
           "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.9.0.5) "
           "Gecko/2008120122 Firefox/3.0.5\r\n\r\n" +
           body;
}

// One pinpostd for the whole suite, on free ports of three loopback addresses, with the test
// database, a hosts file of its own and no resolver, so that answers do not depend on this
// machine and no packet leaves it.
class Daemon : public ::testing::Test {
protected:
    // Runs once per suite, not once per test. DaemonMalformed inherits it and is a suite of its
    // own, so its cases get a fresh daemon and these static members are filled a second time.
    static void SetUpTestSuite() {
        folder = std::make_unique<testsupport::TestFolder>("pinpostd-test");
        DaemonSetup setup;
        setup.database = testsupport::TestGeoDatabasePath();
        setup.database6 = testsupport::TestGeoDatabasePath(testsupport::TestGeoFamily::Ipv6);
        setup.hostsFile = folder->Path("hosts");
        std::ofstream(setup.hostsFile) << "127.0.0.1 localhost pinpost-test-host\n"
                                          "198.51.100.7 oslo.test\n"
                                          "2001:db8:1::7 reykjavik.test\n"
                                          "2001:db8:2::9 dual.test zurich6.test\n"
                                          "203.0.113.9 dual.test\n";
        daemon = LocalDaemon::Start(PINPOSTD_PATH, setup);
        // A failed start leaves the pointer null and the ports at 0. It is not reported here but
        // by SetUp, in each test of the suite.
        if (daemon) {
            startupLines = daemon->Startup().lines;
            namePort = daemon->Startup().namePort;
            locationPort = daemon->Startup().locationPort;
            reversePort = daemon->Startup().reversePort;
        }
    }

    static void TearDownTestSuite() {
        daemon.reset(); // ends it
        // The hosts file lies in this folder, so the folder goes after the daemon that was given
        // it.
        folder.reset();
    }

    // A fatal failure here makes GoogleTest skip the test body, which is why the tests use the
    // daemon without a check of their own. The null check has to come first, as the next line
    // dereferences the pointer.
    void SetUp() override {
        ASSERT_TRUE(daemon) << "pinpostd did not start";
        ASSERT_TRUE(daemon->Running());
    }

    // Base addresses without a path: the tests append one that starts with a slash.
    static std::string NameUrl() { return daemon->Services().nameToAddress; }
    static std::string LocationUrl() { return daemon->Services().location; }
    static std::string ReverseUrl() { return daemon->Services().reverseIp; }

    // Runs curl with the caller's arguments after the common ones. Curl gives up after 20 seconds
    // and the child after 30, so a hanging service ends with curl's own error message and not with
    // a killed process.
    static std::string Curl(std::vector<std::string> args) {
        args.insert(args.begin(), {PINPOST_CURL, "--silent", "--show-error", "--max-time", "20"});
        const auto result = RunChild(args, 30s);
        // Without --fail curl exits 0 for an HTTP error page too. This catches failed transfers,
        // while refusals have to be looked for in the page.
        EXPECT_EQ(result.status, 0) << result.output;
        return result.output;
    }

    // A well-formed request still answered: what a refused request must leave behind.
    static void ExpectStillServing() {
        EXPECT_TRUE(daemon->Running());
        // A literal address comes back as itself, so this probe needs neither a hosts entry nor a
        // resolver.
        const auto answer =
            RawExchange("127.0.0.1", namePort, ClientFormRequest(namePort, "1.2.3.4"));
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(FirstGroup2(lookup::patterns::kAddress, answer.bytes), Maybe("1.2.3.4"));
    }

    // Static because GoogleTest makes a new fixture object for each test, while the daemon has to
    // outlive them.
    static inline std::unique_ptr<testsupport::TestFolder> folder;
    static inline std::unique_ptr<LocalDaemon> daemon;
    static inline std::vector<std::string> startupLines;
    // The ports are chosen at start-up and known only from what the daemon reports. Tests that
    // send raw bytes use these numbers, and those that run curl use the URLs above.
    static inline int namePort = 0;
    static inline int locationPort = 0;
    static inline int reversePort = 0;
};

TEST_F(Daemon, CurlPostsTheFormAndReadsTheAddress) {
    // The addresses are compared as text, so the form matters.
    // 2001:0db8:0001:0000:0000:0000:0000:0007 loses its leading zeros to become
    // 2001:db8:1:0:0:0:0:7, and the run of four zero groups then shrinks to a double colon, giving
    // 2001:db8:1::7.
    const std::pair<const char*, const char*> cases[] = {
        {"localhost", "127.0.0.1"},
        {"oslo.test", "198.51.100.7"},
        {"203.0.113.9", "203.0.113.9"},
        // IPv6 literals in their canonical form, whatever form they came in.
        {"2001:db8:1::7", "2001:db8:1::7"},
        {"2001:DB8:1:0:0:0:0:7", "2001:db8:1::7"},
        {"2001:0db8:0001:0000:0000:0000:0000:0007", "2001:db8:1::7"},
        {"::FFFF:203.0.113.9", "::ffff:203.0.113.9"},
        // A name with only an IPv6 address gets it; a name with both gets its IPv4 address.
        {"reykjavik.test", "2001:db8:1::7"},
        {"zurich6.test", "2001:db8:2::9"},
        {"dual.test", "203.0.113.9"},
    };
    for (const auto& [target, address] : cases) {
        SCOPED_TRACE(target);
        // With -F curl builds the multipart form itself, with its own boundary and headers. The
        // form parser is thus tried on a second writer besides the fixed bytes of
        // ClientFormRequest.
        const std::string page =
            Curl({"-F", std::string("DOMAINNAME=") + target, NameUrl() + "/hostname-ip"});
        EXPECT_EQ(FirstGroup2(lookup::patterns::kAddress, page), Maybe(address));
    }
}

TEST_F(Daemon, SaysWhichDatabasesItUsesAndWhenTheyWereBuilt) {
    for (const char* said : {"(city ipv4, built 2024-05-01), IP Geolocation by DB-IP",
                             "(city ipv6, built 2024-05-01), IP Geolocation by DB-IP"}) {
        SCOPED_TRACE(said);
        // Exactly one line per database: none means it was not loaded or not announced, two that
        // it was announced twice. The path in the middle of the line differs between machines, so
        // just the start and the end are compared.
        EXPECT_EQ(std::count_if(startupLines.begin(), startupLines.end(),
                                [&](const std::string& line) {
                                    return line.starts_with("pinpostd: geolocation from ") &&
                                           line.ends_with(said);
                                }),
                  1)
            << ::testing::PrintToString(startupLines);
    }
}

TEST_F(Daemon, NameThatDoesNotResolveGivesNoAddressLine) {
    const std::string page =
        Curl({"-F", "DOMAINNAME=no-such-host.invalid", NameUrl() + "/hostname-ip"});
    // The page must repeat the name asked for. Without this check an empty or unrelated page would
    // also pass as one with no address.
    EXPECT_NE(page.find("no-such-host.invalid"), std::string::npos);
    EXPECT_EQ(FirstGroup2(lookup::patterns::kAddress, page), std::nullopt);
    // An empty field is still a form with the field present, so it gets a page without an address.
    const std::string empty = Curl({"-F", "DOMAINNAME=", NameUrl() + "/hostname-ip"});
    EXPECT_EQ(FirstGroup2(lookup::patterns::kAddress, empty), std::nullopt);
}

TEST_F(Daemon, CurlReadsTheLocationPage) {
    // With --include the headers land in the same output as the page, so the content type can be
    // searched for there.
    const std::string page =
        Curl({"--include", LocationUrl() + "/lookups/iplocation.asp?ipaddress=198.51.100.7"});
    EXPECT_NE(page.find("Content-Type: text/html; charset=UTF-8\r\n"), std::string::npos);
    EXPECT_EQ(FirstGroup2(lookup::patterns::kCity, page), Maybe("Oslo"));
    EXPECT_EQ(FirstGroup2(lookup::patterns::kCountry, page), Maybe("Norway"));
    EXPECT_EQ(FirstGroup2(lookup::patterns::kState, page), Maybe("Oslo"));
    // The rows after the window's three, for the command line.
    EXPECT_NE(page.find("\r\n<tr><td>Country code</td><td align=left><b>NO</b></td></tr>\r\n"
                        "<tr><td>Latitude</td><td align=left><b>59.9127</b></td></tr>\r\n"
                        "<tr><td>Longitude</td><td align=left><b>10.7461</b></td></tr>\r\n"),
              std::string::npos)
        << page;

    const std::string zurich =
        Curl({LocationUrl() + "/lookups/iplocation.asp?ipaddress=203.0.113.1"});
    // The name holds a letter outside ASCII and is compared byte for byte as UTF-8, the charset
    // the page declares.
    EXPECT_EQ(FirstGroup2(lookup::patterns::kCity, zurich), Maybe("Zürich"));
    EXPECT_EQ(FirstGroup2(lookup::patterns::kCountry, zurich), Maybe("Switzerland"));
}

TEST_F(Daemon, CurlReadsTheLocationOfIpv6AddressesInAnyTextForm) {
    // The colons as the program sends them, and percent-encoded as a browser may.
    for (const char* query : {"2001:db8:1::7", "2001:DB8:1:0:0:0:0:7", "2001%3Adb8%3A1%3A%3A7"}) {
        SCOPED_TRACE(query);
        const std::string page =
            Curl({LocationUrl() + "/lookups/iplocation.asp?ipaddress=" + query});
        EXPECT_EQ(FirstGroup2(lookup::patterns::kCity, page), Maybe("Reykjavík"));
        EXPECT_EQ(FirstGroup2(lookup::patterns::kCountry, page), Maybe("Iceland"));
        EXPECT_EQ(FirstGroup2(lookup::patterns::kState, page), Maybe("Capital Region"));
        EXPECT_NE(page.find("IP Geolocation by DB-IP"), std::string::npos);
    }
}

TEST_F(Daemon, UnknownAddressesGiveNoRows) {
    // Two of these are an address the database does know, 2001:db8:1::7, in a form that must not
    // be accepted: %5B and %5D decode to square brackets around it, and %25eth0 to a zone suffix.
    // Percent-encoding the brackets also keeps curl from reading them as a URL range of its own.
    // %3Cb%3E decodes to an HTML tag.
    for (const char* query : {"127.0.0.1", "10.0.0.1", "", "not-an-address", "%3Cb%3E", "::1",
                              "2001:db8:3::1", "%5B2001:db8:1::7%5D", "2001:db8:1::7%25eth0"}) {
        SCOPED_TRACE(query);
        const std::string page =
            Curl({LocationUrl() + "/lookups/iplocation.asp?ipaddress=" + query});
        EXPECT_EQ(FirstGroup2(lookup::patterns::kCity, page), std::nullopt);
        EXPECT_EQ(FirstGroup2(lookup::patterns::kCountry, page), std::nullopt);
        EXPECT_EQ(FirstGroup2(lookup::patterns::kState, page), std::nullopt);
    }
}

TEST_F(Daemon, CurlReadsTheHostNames) {
    // Both names come from one line of the hosts file and are expected in the order they have
    // there.
    EXPECT_EQ(
        AllGroup1(lookup::patterns::kHostName, Curl({ReverseUrl() + "/reverse_ip/127.0.0.1"})),
        (std::vector<std::string>{"localhost", "pinpost-test-host"}));
    // Three requests that give no name, each for another reason: no address at all, a name where
    // an address belongs, and a valid address that the hosts file does not list.
    EXPECT_TRUE(
        AllGroup1(lookup::patterns::kHostName, Curl({ReverseUrl() + "/reverse_ip/"})).empty());
    EXPECT_TRUE(
        AllGroup1(lookup::patterns::kHostName, Curl({ReverseUrl() + "/reverse_ip/localhost"}))
            .empty());
    EXPECT_TRUE(
        AllGroup1(lookup::patterns::kHostName, Curl({ReverseUrl() + "/reverse_ip/192.0.2.1"}))
            .empty());
    // IPv6 addresses in any text form, looked up by their canonical one.
    for (const char* written : {"2001:db8:2::9", "2001:DB8:2:0:0:0:0:9", "2001:db8:2:0::0009"}) {
        SCOPED_TRACE(written);
        // The hosts file lists dual.test under an IPv4 address as well. That line must not add to
        // the answer for the IPv6 one.
        EXPECT_EQ(
            AllGroup1(lookup::patterns::kHostName, Curl({ReverseUrl() + "/reverse_ip/" + written})),
            (std::vector<std::string>{"dual.test", "zurich6.test"}));
    }
    // The first is a valid address one below a listed one, so a match has to be exact. The other
    // two are the listed address with a stray colon and with a zone suffix, and neither may be
    // trimmed into a match.
    for (const char* nothing : {"2001:db8:2::8", "2001:db8:2::9:", "2001:db8:2::9%25lo"}) {
        SCOPED_TRACE(nothing);
        EXPECT_TRUE(
            AllGroup1(lookup::patterns::kHostName, Curl({ReverseUrl() + "/reverse_ip/" + nothing}))
                .empty());
    }
}

TEST_F(Daemon, ColonsInTheReversePathPassAsTheyStand) {
    // The request line exactly as the program writes it: the address appended to the path.
    const auto answer =
        RawExchange("127.0.0.3", reversePort,
                    "GET /reverse_ip/2001:db8:1::7 HTTP/1.0\r\nHost: localhost\r\n\r\n");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(AllGroup1(lookup::patterns::kHostName, answer.bytes),
              std::vector<std::string>{"reykjavik.test"});
}

TEST_F(Daemon, EachServiceAnswersOnlyItsOwnPath) {
    // Host is one the services accept, so the 404 here comes from the path and not from the check
    // on where a request came from, which answers 403.
    EXPECT_EQ(RawExchange("127.0.0.2", locationPort,
                          "GET /reverse_ip/127.0.0.1 HTTP/1.1\r\nHost: localhost\r\n\r\n")
                  .status,
              404);
    EXPECT_EQ(
        RawExchange(
            "127.0.0.3", reversePort,
            "GET /lookups/iplocation.asp?ipaddress=1.1.1.1 HTTP/1.1\r\nHost: localhost\r\n\r\n")
            .status,
        404);
    // The path is the name service's own, but the method is GET where the form is posted. That is
    // answered like an unknown path.
    EXPECT_EQ(
        RawExchange("127.0.0.1", namePort, "GET /hostname-ip HTTP/1.1\r\nHost: localhost\r\n\r\n")
            .status,
        404);
    // No file is ever served, whatever the path.
    EXPECT_EQ(RawExchange("127.0.0.3", reversePort,
                          "GET /../../../../etc/passwd HTTP/1.1\r\nHost: localhost\r\n\r\n")
                  .status,
              404);
}

// A web page can make a browser send requests to loopback (a cross-site form, a name rebound
// to 127.0.0.1); the browser always gives itself away, and is refused with a short page.
TEST_F(Daemon, RequestsFromWebPagesAreRefused) {
    const std::string reverse = "GET /reverse_ip/127.0.0.1 HTTP/1.1\r\n";
    // The reverse service's own address and port. Rows that add one more header build on it, so
    // that the added header alone can be the cause of a refusal.
    const std::string ownHost = "Host: 127.0.0.3:" + std::to_string(reversePort) + "\r\n";
    const std::pair<std::string, int> cases[] = {
        {reverse + ownHost + "\r\n", 200},
        {reverse + "Host: 127.0.0.3\r\n\r\n", 200},
        {reverse + "Host: LOCALHOST:" + std::to_string(reversePort) + "\r\n\r\n", 200},
        {reverse + "Host: rebound.example:" + std::to_string(reversePort) + "\r\n\r\n", 403},
        {reverse + "Host: 127.0.0.2:" + std::to_string(reversePort) + "\r\n\r\n", 403},
        {reverse + ownHost + "Origin: http://attacker.example\r\n\r\n", 403},
        {reverse + ownHost + "Referer: http://attacker.example/page\r\n\r\n", 403},
        {reverse + ownHost + "Sec-Fetch-Mode: no-cors\r\n\r\n", 403},
    };
    for (const auto& [request, status] : cases) {
        const auto answer = RawExchange("127.0.0.3", reversePort, request);
        EXPECT_EQ(answer.status, status) << request;
        // The status alone would not show a leak: a refused page must also hold none of the host
        // names that the same path gives when accepted.
        if (status == 403) {
            EXPECT_TRUE(AllGroup1(lookup::patterns::kHostName, answer.bytes).empty())
                << answer.bytes;
            EXPECT_LT(answer.bytes.size(), 1024u) << answer.bytes;
        }
    }
    // A cross-site form to the name service is refused before it is read.
    std::string form = ClientFormRequest(namePort, "localhost");
    // Goes in right after the first line break, so it becomes the first header below the request
    // line. The body is untouched and Content-Length stays right, which leaves the Origin header
    // as the one difference from an accepted request.
    form.insert(form.find("\r\n") + 2, "Origin: null\r\n");
    EXPECT_EQ(RawExchange("127.0.0.1", namePort, form).status, 403);
}

TEST_F(Daemon, TheClientsOwnFormBytesAreUnderstood) {
    const auto answer =
        RawExchange("127.0.0.1", namePort, ClientFormRequest(namePort, "localhost"));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(FirstGroup2(lookup::patterns::kAddress, answer.bytes), Maybe("127.0.0.1"));
    // A value the client turned to "?" (it sends 7-bit text only) resolves to nothing.
    const auto mangled = RawExchange("127.0.0.1", namePort, ClientFormRequest(namePort, "???.jp"));
    // A name that cannot be resolved is a normal answer with status 200, not an error. The missing
    // address line is what tells the client.
    EXPECT_EQ(mangled.status, 200);
    EXPECT_EQ(FirstGroup2(lookup::patterns::kAddress, mangled.bytes), std::nullopt);
}

struct MalformedCase {
    // Also the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    // A string and not a character pointer, because one of the requests holds a NUL byte.
    std::string request;
    int status; // 0: the connection is closed without an answer
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const MalformedCase& c, std::ostream* out) {
    *out << c.name;
}

// Takes the helpers and the static daemon from the fixture above. The cases share one process, so
// damage done by one request can still show in the cases after it.
class DaemonMalformed : public Daemon, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(DaemonMalformed, IsRefusedAndTheServiceGoesOn) {
    // Reads on until the server closes instead of stopping after the first answer. Without that
    // the checks on the close and on what follows the answer would have nothing to look at.
    const auto answer = RawExchange("127.0.0.1", namePort, GetParam().request,
                                    {.timeout = 15s, .readToClose = true});
    EXPECT_TRUE(answer.connected);
    EXPECT_EQ(answer.status, GetParam().status) << answer.bytes.substr(0, 200);
    // The refusal is the last word: whatever the client sent beyond it is not read as more
    // requests.
    EXPECT_TRUE(answer.peerClosed);
    // Cases such as HugeBodySent leave many unread bytes behind the refused head. If the server
    // went on parsing them as a new request, a second answer would turn up here.
    EXPECT_EQ(answer.following, "");
    ExpectStillServing();
}

// Ends after the Host line without the closing blank line, so each row can add its own headers
// before it ends the head.
const std::string kHead = "POST /hostname-ip HTTP/1.1\r\nHost: localhost\r\n";

// UnterminatedPart announces the 52 bytes it sends, 7 for the delimiter line and 45 up to the cut
// in the field name, so the form is what is broken and not the length. ChunkedBodyWithoutEnd
// claims a chunk of FFFFFFFF, 4294967295 bytes, and sends 50000. NulInHeaderName passes its length
// of 37, 27 for the request line, 6 for the header and 4 for the line ends, because a plain
// literal would stop at the NUL. It gets the 404 of a GET to that path.
INSTANTIATE_TEST_SUITE_P(
    Table, DaemonMalformed,
    ::testing::Values(
        MalformedCase{"MultipartWithoutBoundary",
                      kHead + "Content-Type: multipart/form-data\r\nContent-Length: 5\r\n\r\nhello",
                      400},
        MalformedCase{"BodyThatIsNotMultipart",
                      kHead + "Content-Type: multipart/form-data; boundary=abc\r\nContent-Length: "
                              "5\r\n\r\nhello",
                      400},
        MalformedCase{"UnterminatedPart",
                      kHead + "Content-Type: multipart/form-data; boundary=abc\r\nContent-Length: "
                              "52\r\n\r\n--abc\r\nContent-Disposition: form-data; name=\"DOMAINN",
                      400},
        MalformedCase{"FormWithoutTheField",
                      kHead +
                          "Content-Type: multipart/form-data; boundary=abc\r\nContent-Length: "
                          "57\r\n\r\n--abc\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\n"
                          "v\r\n--abc--\r\n",
                      400},
        MalformedCase{"HugeBodyAnnounced",
                      kHead + "Content-Type: multipart/form-data; boundary=abc\r\n"
                              "Content-Length: 100000000\r\n\r\n--abc\r\n",
                      413},
        MalformedCase{"HugeBodySent",
                      kHead +
                          "Content-Type: multipart/form-data; boundary=abc\r\n"
                          "Content-Length: 200000\r\n\r\n" +
                          std::string(200000, 'x'),
                      413},
        MalformedCase{"ChunkedBodyWithoutEnd",
                      kHead + "Transfer-Encoding: chunked\r\n\r\nFFFFFFFF\r\n" +
                          std::string(50000, 'x'),
                      411},
        MalformedCase{"BodyWithoutLength", kHead + "\r\n" + std::string(50000, 'x'), 411},
        MalformedCase{"CompressedBody",
                      kHead + "Content-Encoding: gzip\r\nContent-Length: 4\r\n\r\nabcd", 415},
        MalformedCase{"GarbageRequestLine", "\x01\x02\xff garbage\r\n\r\n", 400},
        MalformedCase{"NoVersion", "GET /\r\n\r\n", 400},
        // The library skips a header line it cannot read, so this is a POST without a length.
        MalformedCase{"HeaderWithoutColonSkipped", kHead + "Broken header line\r\n\r\n", 411},
        MalformedCase{"LongRequestLine",
                      "GET /reverse_ip/" + std::string(20000, 'a') + " HTTP/1.1\r\n\r\n", 414},
        MalformedCase{"HugeHeaderLine",
                      "GET / HTTP/1.1\r\nX: " + std::string(100000, 'a') + "\r\n\r\n", 400},
        MalformedCase{"NulInHeaderName",
                      std::string("GET /hostname-ip HTTP/1.1\r\nX\0Y: 1\r\n\r\n", 37), 404},
        MalformedCase{"EndlessHeaderLines",
                      "GET /hostname-ip HTTP/1.1\r\n" +
                          [] {
                              std::string lines;
                              // Each line is 10 + 100 + 2 = 112 bytes, so none is long by itself,
                              // but together they make 224000. No blank line follows, so the
                              // server has to refuse before the head is complete.
                              for (int i = 0; i < 2000; ++i)
                                  lines += "X-Filler: " + std::string(100, 'a') + "\r\n";
                              return lines;
                          }(),
                      400},
        MalformedCase{"UnknownMethod", "BREW /hostname-ip HTTP/1.1\r\nHost: localhost\r\n\r\n",
                      400}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Daemon, ClientThatFinishedSendingIsAnswered) {
    // The client ends its side of the connection once the request is out. The server must not take
    // that end of input for a client that has gone away.
    const auto answer = RawExchange("127.0.0.3", reversePort,
                                    "GET /reverse_ip/127.0.0.1 HTTP/1.1\r\nHost: localhost\r\n\r\n",
                                    {.finishSending = true});
    EXPECT_EQ(answer.status, 200);
    EXPECT_FALSE(AllGroup1(lookup::patterns::kHostName, answer.bytes).empty());
}

TEST_F(Daemon, RangeOfManyRangesGetsThePageOnce) {
    const std::string get = "GET /reverse_ip/127.0.0.1 HTTP/1.1\r\nHost: localhost\r\n";
    const auto plain = RawExchange("127.0.0.3", reversePort, get + "\r\n");
    // Fatal, because this answer is the measure for the ones below.
    ASSERT_EQ(plain.status, 200);
    // The loop adds 999 overlapping ranges to this first one: i = 1 gives 1-101, i = 49 gives
    // 49-149, and i = 50 starts again with 0-100. Served one by one they would make an answer many
    // times the size of the page.
    std::string ranges = "bytes=0-0";
    for (int i = 1; i < 1000; ++i)
        ranges += "," + std::to_string(i % 50) + "-" + std::to_string(i % 50 + 100);
    for (const std::string& range : {ranges, std::string("bytes=5-9"), std::string("bytes=x")}) {
        SCOPED_TRACE(range.substr(0, 20));
        const auto answer =
            RawExchange("127.0.0.3", reversePort, get + "Range: " + range + "\r\n\r\n");
        // 200 and not 206: the Range header is ignored, whether it holds many ranges, a single
        // valid one or text that is no range.
        EXPECT_EQ(answer.status, 200);
        // Counts the head as well, so a header added because of the range would show here.
        EXPECT_EQ(answer.bytes.size(), plain.bytes.size());
        // The page itself, once (compared whole, without printing a multipart answer).
        const std::string body = plain.bytes.substr(plain.bytes.find("\r\n\r\n"));
        EXPECT_TRUE(answer.bytes.ends_with(body)) << answer.bytes.substr(0, 300);
    }
}

TEST_F(Daemon, KeptConnectionAnswersEachRequestInTurn) {
    // Sent together, as a client that pipelines them would: each is answered, in order.
    const auto answers = RawExchange(
        "127.0.0.3", reversePort,
        "GET /reverse_ip/127.0.0.1 HTTP/1.1\r\nHost: localhost\r\n\r\n"
        "GET /reverse_ip/198.51.100.7 HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n",
        {.readToClose = true});
    // The first answer is in bytes, and what came after it on the same connection is in following.
    // The first request leaves the connection open, as HTTP/1.1 does by default, and the second
    // asks for the close that ends the reading.
    EXPECT_EQ(answers.status, 200);
    EXPECT_EQ(AllGroup1(lookup::patterns::kHostName, answers.bytes),
              (std::vector<std::string>{"localhost", "pinpost-test-host"}));
    EXPECT_TRUE(answers.following.starts_with("HTTP/1.1 200 OK\r\n")) << answers.following;
    EXPECT_EQ(AllGroup1(lookup::patterns::kHostName, answers.following),
              std::vector<std::string>{"oslo.test"});
    EXPECT_TRUE(answers.peerClosed);
}

TEST_F(Daemon, ClientThatWaitsForLeaveToSendItsBodyGetsIt) {
    const std::string request = ClientFormRequest(namePort, "localhost");
    // Points just past the line break of the last header, leaving out the blank line, so that
    // another header can be appended. If the first blank line is found at 400, this is 402 and the
    // body starts at 404, which is the headEnd + 2 used further down.
    const std::size_t headEnd = request.find("\r\n\r\n") + 2;
    const int fd = testsupport::ConnectFrom("", "127.0.0.1", namePort);
    ASSERT_GE(fd, 0);
    const std::string head = request.substr(0, headEnd) + "Expect: 100-continue\r\n\r\n";
    // With MSG_NOSIGNAL a connection closed by the server gives an error from send. Without it
    // SIGPIPE would end the whole test program.
    send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    // Read until the blank line after the interim answer: nothing more is owed before the body.
    std::string interim;
    pollfd ready{fd, POLLIN, 0};
    char byte = 0;
    // Reads one byte at a time so that nothing past the blank line is taken from the socket, since
    // the final answer is collected separately. Each byte may take up to 5 seconds before the loop
    // gives up.
    while (interim.find("\r\n\r\n") == std::string::npos && poll(&ready, 1, 5000) > 0 &&
           recv(fd, &byte, 1, 0) == 1)
        interim += byte;
    EXPECT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
    const std::string body = request.substr(headEnd + 2);
    send(fd, body.data(), body.size(), MSG_NOSIGNAL);
    std::string answer;
    char chunk[4096];
    // The request asks for keep-alive, so the end of the connection cannot be counted on to mark
    // the end of the answer. The closing tag of the page does that instead.
    while (answer.find("</html>") == std::string::npos && poll(&ready, 1, 5000) > 0) {
        const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
        // Zero means the server closed and a negative value is an error. Both end the loop, and
        // the checks below judge what has arrived.
        if (got <= 0)
            break;
        answer.append(chunk, static_cast<std::size_t>(got));
    }
    close(fd);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer.substr(0, 200);
    EXPECT_EQ(FirstGroup2(lookup::patterns::kAddress, answer), Maybe("127.0.0.1"));
}

TEST_F(Daemon, SecondDaemonCannotShareTheAddress) {
    // Only the name service asks for a port that is taken. Port 0 lets the system pick free ones
    // for the other two, so they cannot be the cause of the failure.
    const auto second =
        RunChildWithInput({PINPOSTD_PATH, "--name", "127.0.0.1:" + std::to_string(namePort),
                           "--location", "127.0.0.2:0", "--reverse", "127.0.0.3:0"},
                          "", 20s);
    // 1 is the exit status for a failed start, as opposed to 2 for bad usage.
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.errors.find("cannot listen on 127.0.0.1:" + std::to_string(namePort)),
              std::string::npos)
        << second.errors;
    ExpectStillServing();
}

TEST_F(Daemon, SlowClientIsServedAndDoesNotHoldOthersUp) {
    const std::string request = ClientFormRequest(namePort, "localhost");
    // Written by the slow thread and read by this one.
    std::atomic<int> slowStatus{0};
    std::thread slow([&] {
        // The request line takes 28 bytes, so a pause after 40 falls inside the first header. The
        // server is left with an incomplete head for a second and a half and has to keep it until
        // the rest arrives.
        slowStatus = RawExchange("127.0.0.1", namePort, request,
                                 {.timeout = 15s, .pauseAfter = 40, .pause = 1500ms})
                         .status;
    });
    ExpectStillServing();
    // The thread uses the request and the status by reference, so it has to end before either is
    // read or goes out of scope.
    slow.join();
    EXPECT_EQ(slowStatus, 200);
}

TEST_F(Daemon, StalledClientIsDroppedAndOthersAreServed) {
    std::atomic<bool> dropped{false};
    std::thread stalled([&] {
        // Half a head, then silence: the server's read time-out ends the connection.
        const auto answer = RawExchange(
            "127.0.0.1", namePort, "POST /hostname-ip HTTP/1.1\r\nHost: localhost\r\nContent-",
            {.timeout = 20s, .pauseAfter = 30, .pause = 60s, .readToClose = true});
        // The pause of 60 seconds is longer than this client's own limit of 20, so a close seen
        // here is the server's doing. An error answer before the close is accepted, but a 200 is
        // not, because the request was never complete.
        dropped = answer.connected && answer.peerClosed && answer.status != 200;
    });
    ExpectStillServing();
    stalled.join();
    EXPECT_TRUE(dropped);
}

TEST_F(Daemon, ManyClientsAtOnceAreAllServed) {
    constexpr int kClients = 64;
    std::atomic<int> served{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        // The counter is captured by reference, but i by value: the loop goes on changing it while
        // the threads start, and each needs the number it was started with.
        clients.emplace_back([&, i] {
            const std::string address = "198.51.100." + std::to_string(i);
            const auto answer = RawExchange("127.0.0.2", locationPort,
                                            "GET /lookups/iplocation.asp?ipaddress=" + address +
                                                " HTTP/1.1\r\nHost: localhost\r\n\r\n",
                                            {.timeout = 30s});
            if (answer.status == 200 &&
                FirstGroup2(lookup::patterns::kCity, answer.bytes) == "Oslo")
                ++served;
        });
    }
    for (auto& client : clients)
        client.join();
    // Read after the joins, when no thread can add to it. One refused connection, time-out or
    // wrong city makes the count fall short.
    EXPECT_EQ(served, kClients);
}

TEST(DaemonLife, StopsCleanlyOnSigtermAndSigint) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        // A new daemon for each signal, since each one ends it. The resolver is switched on,
        // unlike in most tests here, so that stopping is tried with it too.
        const auto daemon = LocalDaemon::Start(PINPOSTD_PATH, DaemonSetup{.resolver = true});
        ASSERT_TRUE(daemon);
        // An exit status of 0 shows that the daemon handled the signal and ended by itself instead
        // of being killed by it.
        EXPECT_EQ(daemon->Stop(signal), 0);
    }
}

TEST(DaemonLife, SighupSwapsTheCityDatabaseUnderAStreamOfRequests) {
    testsupport::TestFolder folder("pinpostd-sighup");
    const std::string db = folder.Path("city.mmdb");
    // A copy, because the test replaces the file later and the original serves other tests.
    std::filesystem::copy_file(testsupport::TestGeoDatabasePath(), db);
    testsupport::ChildProcess daemon({PINPOSTD_PATH, "--name", "127.0.0.1:0", "--location",
                                      "127.0.0.2:0", "--reverse", "127.0.0.3:0", "--db", db});
    // Takes the start-up lines out of the output, so that the lines read after the signal belong
    // to the reload.
    const testsupport::DaemonStartup startup = ReadDaemonStartup(daemon);
    ASSERT_TRUE(startup.ready);
    const std::string request =
        "GET /lookups/iplocation.asp?ipaddress=198.51.100.7 HTTP/1.1\r\nHost: localhost\r\n\r\n";

    std::atomic<bool> stop{false};
    std::atomic<int> answered{0}, failed{0}, oslo{0};
    // From here to the join a fatal assertion must not be used: it would return while the thread
    // is still joinable, and the destructor of std::thread would then end the whole program.
    std::thread stream([&] {
        while (!stop) {
            const auto answer = RawExchange("127.0.0.2", startup.locationPort, request);
            if (answer.status != 200)
                ++failed;
            else if (FirstGroup2(lookup::patterns::kCity, answer.bytes) == "Oslo")
                ++oslo;
            // Counted last, after the result has gone into its own counter. Whoever sees this
            // number rise can rely on the tallies for that request being up to date.
            ++answered;
        }
    });
    // Makes sure that requests are really flowing, and being answered from the old database,
    // before the file is replaced.
    while (answered < 20)
        std::this_thread::sleep_for(10ms);
    // As scripts/fetch-geodb.sh --update does: a rename over the file in use.
    std::filesystem::copy_file(testsupport::TestGeoDatabasePath(testsupport::TestGeoFamily::Ipv6),
                               folder.Path("new.mmdb"));
    // Within one folder a rename replaces the name in a single step. The path never leads to a
    // half-written file, and the old file's contents stay intact for a process that still has it
    // open.
    std::filesystem::rename(folder.Path("new.mmdb"), db);
    daemon.Signal(SIGHUP);
    std::vector<std::string> log;
    // Ends at the line that closes the reload, or when no line comes for 15 seconds. In the second
    // case the check on the last line below fails.
    while (auto line = daemon.ReadLine(15s)) {
        log.push_back(*line);
        if (*line == "pinpostd: reloaded")
            break;
    }
    const std::string first = log.empty() ? "" : log.front();
    EXPECT_EQ(log.empty() ? "" : log.back(), "pinpostd: reloaded");
    EXPECT_NE(first.find("geolocation from " + db + " (city ipv6, built 2024-05-01)"),
              std::string::npos)
        << first;
    // The request under way at the swap may finish with the old database; from the next one on
    // the new one answers.
    const auto waitForMore = [&](int more) {
        // Waits relative to the count at the time of the call. With 50 answered, request 51 may
        // have begun before the swap, but request 52 began after this point, so waiting for two is
        // enough to leave the old database behind.
        const int from = answered;
        while (answered < from + more)
            std::this_thread::sleep_for(10ms);
    };
    waitForMore(2);
    const int beforeSwap = oslo;
    // Gives the old database twenty more chances to show itself before the counts are compared.
    waitForMore(20);
    stop = true;
    stream.join();
    // No request may be lost to the swap, neither one under way nor a later one.
    EXPECT_EQ(failed, 0);
    // Without this the comparison below would also hold if Oslo had never been answered at all.
    EXPECT_GT(beforeSwap, 0);
    // The new database knows no IPv4 address: Oslo is no longer answered.
    EXPECT_EQ(oslo, beforeSwap);
    daemon.Signal(SIGTERM);
    EXPECT_EQ(daemon.Wait(15s), 0);
}

TEST(DaemonLife, SighupReadsTheAsTablesAgainAndKeepsThemWhenTheNewOnesAreBad) {
    testsupport::TestFolder folder("pinpostd-sighup-asn");
    const std::string table = folder.Path("asn-ipv4.csv");
    std::ofstream(table) << "198.51.100.0,198.51.100.255,64500,First\n";
    testsupport::ChildProcess daemon({PINPOSTD_PATH, "--name", "127.0.0.1:0", "--location",
                                      "127.0.0.2:0", "--reverse", "127.0.0.3:0", "--asn", table});
    const testsupport::DaemonStartup startup = ReadDaemonStartup(daemon);
    ASSERT_TRUE(startup.ready);
    // Cuts out the one row, up to its carriage return. If the row is missing the whole page is
    // returned, so the failing comparison prints what was really answered.
    const auto asRow = [&] {
        const auto answer = RawExchange("127.0.0.2", startup.locationPort,
                                        "GET /lookups/iplocation.asp?ipaddress=198.51.100.7 "
                                        "HTTP/1.1\r\nHost: localhost\r\n\r\n");
        const std::size_t row = answer.bytes.find("<tr><td>AS number</td>");
        return row == std::string::npos
                   ? answer.bytes
                   : answer.bytes.substr(row, answer.bytes.find('\r', row) - row);
    };
    // Sends the signal and collects the log up to the closing line. It also serves as the wait: a
    // look-up made before that line could still be answered from the old table.
    const auto reload = [&] {
        daemon.Signal(SIGHUP);
        std::string log;
        while (auto line = daemon.ReadLine(15s)) {
            log += *line + "\n";
            if (*line == "pinpostd: reloaded")
                break;
        }
        return log;
    };
    EXPECT_EQ(asRow(), "<tr><td>AS number</td><td align=left><b>AS64500</b></td></tr>");

    std::ofstream(folder.Path("new.csv")) << "198.51.100.0,198.51.100.255,64501,Second\n";
    // Written beside the table first and then moved over it, so the daemon cannot read a table
    // that is half written.
    std::filesystem::rename(folder.Path("new.csv"), table);
    EXPECT_NE(reload().find("AS numbers from " + table + " (1 ranges)"), std::string::npos);
    EXPECT_EQ(asRow(), "<tr><td>AS number</td><td align=left><b>AS64501</b></td></tr>");

    std::ofstream(table) << "not,a,table\n";
    // The log is not checked here. The call gives the daemon time to read the bad table, so that
    // the look-up below is made after the attempt.
    reload();
    // Still the number from the second table: a table that cannot be read does not replace the one
    // in use, and it does not empty it either.
    EXPECT_EQ(asRow(), "<tr><td>AS number</td><td align=left><b>AS64501</b></td></tr>");
    daemon.Signal(SIGTERM);
    EXPECT_EQ(daemon.Wait(15s), 0);
}

TEST(DaemonLife, SystemResolverAnswersWhatTheHostsFileDoesNot) {
    // An empty hosts file of its own: "localhost" can only come from the system resolver, which
    // answers it locally (nsswitch "files", or glibc's own loopback rule).
    const testsupport::TestFolder folder("pinpostd-empty-hosts");
    const std::string empty = folder.Path("hosts");
    // Opening the stream is what creates the file, and nothing is written to it.
    std::ofstream(empty).flush();
    const auto daemon =
        LocalDaemon::Start(PINPOSTD_PATH, DaemonSetup{.hostsFile = empty, .resolver = true});
    ASSERT_TRUE(daemon);
    const int port = daemon->Startup().namePort;
    const auto answer = RawExchange("127.0.0.1", port, ClientFormRequest(port, "localhost"));
    const auto address = FirstGroup2(lookup::patterns::kAddress, answer.bytes);
    ASSERT_TRUE(address.has_value()) << answer.bytes;
    // The system's own configuration decides which loopback address localhost has, so just the
    // first part is compared.
    EXPECT_TRUE(address->starts_with("127.")) << *address;
}

// A name server that never answers names holding "slow": 64 look-ups of such names in flight
// must not hold up a good one. Only the few resolver calls a client may have wait; the rest are
// answered at once, without an address.
TEST(DaemonLife, NamesThatNeverResolveDoNotHoldUpAGoodLookup) {
    using testsupport::ScriptedNameServer;
    const ScriptedNameServer dns(ScriptedNameServer::Mode::Answer, 0xC0000235, "slow");
    const testsupport::TestFolder folder("pinpostd-slow-names");
    const std::string hosts = folder.Path("hosts");
    // The name used for the good look-up stands here, so its answer needs nothing from the name
    // server.
    std::ofstream(hosts) << "127.0.0.1 localhost pinpost-test-host\n";
    // The resolver may wait 8 seconds, while the good look-up further down gives up after 5. If it
    // had to queue behind the slow names it would run out of time and the test would fail.
    const auto daemon = LocalDaemon::Start(
        PINPOSTD_PATH,
        DaemonSetup{.hostsFile = hosts,
                    .resolver = true,
                    .moreOptions = {"--resolver", dns.Servers(), "--resolve-timeout-ms", "8000"}});
    ASSERT_TRUE(daemon);
    const int port = daemon->Startup().namePort;
    // Through the name server: a name it answers.
    const auto named = RawExchange("127.0.0.1", port, ClientFormRequest(port, "good.pinpost.test"));
    EXPECT_EQ(FirstGroup2(lookup::patterns::kAddress, named.bytes), Maybe("192.0.2.53"));

    std::vector<int> slow;
    for (int i = 0; i < 64; ++i) {
        slow.push_back(
            testsupport::ConnectFrom("127.0.0." + std::to_string(2 + i % 8), "127.0.0.1", port));
        const std::string request =
            ClientFormRequest(port, "slow" + std::to_string(i) + ".pinpost.test");
        send(slow.back(), request.data(), request.size(), MSG_NOSIGNAL);
    }
    const auto until = std::chrono::steady_clock::now() + 5s;
    // Waits until the name server has left at least two queries unanswered. Before that the slow
    // look-ups might not have started, and a quick answer to the good one would prove nothing.
    while (dns.Ignored() < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    ASSERT_GE(dns.Ignored(), 2);
    const auto good = RawExchange("127.0.0.1", port, ClientFormRequest(port, "pinpost-test-host"),
                                  {.timeout = 5s});
    EXPECT_EQ(FirstGroup2(lookup::patterns::kAddress, good.bytes), Maybe("127.0.0.1"));
    // ... while look-ups of slow names still wait for the name server.
    int waiting = 0;
    for (const int fd : slow) {
        pollfd ready{fd, POLLIN, 0};
        // With a time-out of 0 poll returns at once, and 0 means there is neither an answer nor a
        // close to read: that look-up is still pending.
        waiting += poll(&ready, 1, 0) == 0 ? 1 : 0;
    }
    // One is enough to show that the good answer came during the wait and not after it. A higher
    // number would depend on how many resolver calls the daemon allows.
    EXPECT_GE(waiting, 1);
    for (const int fd : slow)
        close(fd);
}

TEST(DaemonLife, RefusesADatabaseOrAnAsTableItCannotRead) {
    for (const char* option : {"--db", "--db6", "--asn", "--asn6"}) {
        // The daemon words its message by kind of file. The prefix matches both --db and --db6,
        // and the other two options name tables.
        const std::string what = std::string(option).starts_with("--db") ? "database " : "table ";
        // Three ways to be unreadable: a path that does not exist, a file whose contents are
        // neither a database nor a table, and a directory.
        for (const char* path : {"/nonexistent/city.mmdb", "/etc/hostname", "/"}) {
            SCOPED_TRACE(std::string(option) + " " + path);
            const auto result =
                RunChildWithInput({PINPOSTD_PATH, "--name", "127.0.0.1:0", "--location",
                                   "127.0.0.2:0", "--reverse", "127.0.0.3:0", option, path},
                                  "", 20s);
            // A start-up failure, not bad usage: the message names the file and the fix.
            EXPECT_EQ(result.status, 1);
            // The text is put together as the daemon prints it, for example "database
            // /etc/hostname:". The colon shows that a reason follows the path.
            EXPECT_NE(result.errors.find(what + path + ":"), std::string::npos) << result.errors;
            EXPECT_NE(result.errors.find("run scripts/fetch-geodb.sh"), std::string::npos)
                << result.errors;
        }
    }
}

TEST(DaemonLife, RefusesBadArgumentsAndNonLoopbackAddresses) {
    // Bad usage exits 2 and says what was wrong.
    const struct {
        std::vector<std::string> args;
        // A piece of the error message that points the user to the argument at fault, or to the
        // option that would allow it.
        const char* said;
    } bad[] = {
        {{"--bogus"}, "--bogus"},
        {{"--name", "0.0.0.0:0"}, "--allow-non-loopback"},
        {{"--name=0.0.0.0:0"}, "--allow-non-loopback"},
        {{"--name"}, "--name"},
        {{"--db"}, "--db"},
        {{"--resolve-timeout-ms", "soon"}, "--resolve-timeout-ms"},
        {{"import", "--store", "x.sqlite"}, "files"},
        {{"import", "file"}, "--store"},
        {{"export"}, "--store"},
        {{"export", "--store=x.sqlite", "--since", "yesterday"}, "--since"},
    };
    for (const auto& [args, said] : bad) {
        std::vector<std::string> argv = {PINPOSTD_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto result = RunChildWithInput(argv, "", 20s);
        SCOPED_TRACE(args.front());
        EXPECT_EQ(result.status, 2) << result.errors;
        EXPECT_NE(result.errors.find(said), std::string::npos) << result.errors;
    }
    const auto help = RunChild({PINPOSTD_PATH, "--help"}, 20s);
    // Help that was asked for is a success: it exits 0 and goes to the output, not to the errors
    // as with bad usage.
    EXPECT_EQ(help.status, 0);
    for (const char* shown :
         {"--db PATH", "--db6 PATH", "Listening:", "Passive DNS:", "import", "export"})
        EXPECT_NE(help.output.find(shown), std::string::npos) << shown << "\n" << help.output;
    const auto version = RunChild({PINPOSTD_PATH, "--version"}, 20s);
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.output.starts_with("pinpostd ")) << version.output;
}

// The Pinpost client's whole lookup against the three services, from the name it is given to
// every field of the window.
TEST_F(Daemon, PinpostLooksUpWhatTheServicesKnow) {
    struct Case {
        // What the user types. The search replaces it with the address it finds, so the address
        // below is compared with the same field of the view.
        const char* target;
        const char* address;
        const char* city;
        const char* country;
        const char* state;
        // Compared as a list, so the order and the number of the names count too.
        std::vector<std::string> hostNames;
    };
    // localhost resolves but is in no database, so its three location fields hold the not-found
    // text while the host names are still filled in. dual.test is looked up by its IPv4 address
    // and gets one name back, whereas its IPv6 address, given directly, leads to two.
    const Case cases[] = {
        {"localhost",
         "127.0.0.1",
         lookup::kNotFound,
         lookup::kNotFound,
         lookup::kNotFound,
         {"localhost", "pinpost-test-host"}},
        {"oslo.test", "198.51.100.7", "Oslo", "Norway", "Oslo", {"oslo.test"}},
        // Its GET requests carry the colons of an IPv6 address in their paths as they stand.
        {"reykjavik.test",
         "2001:db8:1::7",
         "Reykjavík",
         "Iceland",
         "Capital Region",
         {"reykjavik.test"}},
        {"2001:DB8:2:0:0:0:0:9",
         "2001:db8:2::9",
         "Zürich",
         "Switzerland",
         "Zurich",
         {"dual.test", "zurich6.test"}},
        {"dual.test", "203.0.113.9", "Zürich", "Switzerland", "Zurich", {"dual.test"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // A new view, client and matcher for each case, so that a field left unfilled cannot pass
        // with a value from the case before.
        testsupport::RecordingView view;
        view.target = c.target;
        lookup::WebClient web;
        lookup::PatternMatcher matcher;
        // Does the whole search before it returns, so the fields can be read right away. The three
        // addresses go in the order in which they are used: name to address, location, host names.
        lookup::RunSearch(view, web, matcher, {NameUrl(), LocationUrl(), ReverseUrl()});
        EXPECT_EQ(view.target, c.address);
        EXPECT_EQ(view.city, c.city);
        EXPECT_EQ(view.country, c.country);
        EXPECT_EQ(view.state, c.state);
        EXPECT_EQ(view.hostNames, c.hostNames);
        EXPECT_EQ(view.status, "");
    }
}

} // namespace
} // namespace pinpost::daemon
