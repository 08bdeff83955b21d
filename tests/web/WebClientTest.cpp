/*
 * Checks WebClient over real loopback sockets: the exact bytes it sends, how it judges and decodes
 * answers, when it reuses a connection, and how it fails. Most tests queue replies on a
 * ScriptedPeer, make blocking calls, and then compare the returned text or the caught
 * ExchangeError with the peer's recorded requests and its connection count. That count tells
 * whether a connection was reused or given up. The replies are played in order across connections,
 * so an unexpected extra request would take the answer meant for a later one. The socket tests at
 * the end use bare listeners for states that a scripted peer cannot produce.
 */
#include "WebClient.h"

#include "ExchangeError.h"
#include "FixedClock.h"
#include "FormBody.h"
#include "HttpRequest.h"
#include "Loopback.h"
#include "LoopbackNames.h"
#include "ScriptedPeer.h"

#include <arpa/inet.h>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace pinpost::lookup {
namespace {

using testsupport::FixedClock;
using testsupport::Reply;
using testsupport::ScriptedPeer;

// Ends with its own CRLF, so the expected requests append it as a complete header line.
constexpr const char* kUserAgentLine =
    "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.9.0.5) Gecko/2008120122 "
    "Firefox/3.0.5\r\n";

// Each extra header must end with CRLF, because Content-Length is appended straight after it. No
// Content-Type is added by default, so a test that depends on the charset has to pass one.
std::string Ok(const std::string& body, const std::string& headers = "") {
    return "HTTP/1.1 200 OK\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// A peer that falls silent costs a test about one second with this idle bound. The bounds not set
// here keep the defaults of WebTimeouts.
WebTimeouts ShortTimeouts() {
    WebTimeouts timeouts;
    timeouts.connect = std::chrono::milliseconds(2000);
    timeouts.idleRead = std::chrono::milliseconds(1000);
    return timeouts;
}

// Runs a call that must fail and returns its error.
ExchangeError FailureOf(const std::function<void()>& call) {
    // Catches ExchangeError alone; an exception of another type passes through and fails the test
    // by itself.
    try {
        call();
    } catch (const ExchangeError& error) {
        return error;
    }
    // ADD_FAILURE is used because the fatal assertions need a function returning void. The empty
    // error below just lets the caller go on to its own checks.
    ADD_FAILURE() << "the call did not fail";
    return ExchangeError("");
}

// Cuts at the first blank line, which ends the request's head. A multipart body has a blank line
// of its own after the part's headers, so searching from the back would lose part of the body.
std::string BodyOf(const std::string& request) {
    const auto end = request.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : request.substr(end + 4);
}

// The name is matched with its case, and the leading line break keeps it from matching inside
// another header's name or value. Gives an empty string when the header is absent.
std::string HeaderOf(const std::string& request, const std::string& name) {
    const auto at = request.find("\r\n" + name + ": ");
    if (at == std::string::npos)
        return {};
    // The 4 stands for the CRLF before the name and the ": " after it: for "Content-Length", 14
    // characters long, the value starts 18 past the match.
    const auto start = at + 4 + name.size();
    return request.substr(start, request.find("\r\n", start) - start);
}

// The clock must stay declared before the client, which is built from it. Every test gets a new
// client and a new peer, so connections and cookies do not leak between tests.
class WebClientTest : public ::testing::Test {
protected:
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>();
    WebClient client{clock, ShortTimeouts()};
    ScriptedPeer peer;
};

TEST_F(WebClientTest, PostSendsTheExactRequest) {
    peer.Add(Ok("<html>page</html>"));
    EXPECT_EQ(client.PostForm(peer.BaseUrl() + "/hostname-ip", "DOMAINNAME", "example.com"),
              "<html>page</html>");
    const std::string port = std::to_string(peer.Port());
    // The length of 122 is the body below: 27 for the opening boundary line, 51 for the
    // disposition line, 2 for the blank line, 13 for the value line and 29 for the closing
    // boundary line, CRLFs included. The boundary's digits are the fixed clock's time: 12 15 26,
    // then 13 30 45 and 123 milliseconds.
    const std::string expected = std::string("POST /hostname-ip HTTP/1.0\r\n"
                                             "Connection: keep-alive\r\n"
                                             "Content-Type: multipart/form-data; boundary=") +
                                 testsupport::kFixedBoundary +
                                 "\r\n"
                                 "Content-Length: 122\r\n"
                                 "Host: 127.0.0.1:" +
                                 port +
                                 "\r\n"
                                 "Accept: text/html, */*\r\n"
                                 "Accept-Encoding: identity\r\n" +
                                 kUserAgentLine +
                                 "\r\n"
                                 "----------121526133045123\r\n"
                                 "Content-Disposition: form-data; name=\"DOMAINNAME\"\r\n"
                                 "\r\n"
                                 "example.com\r\n"
                                 "----------121526133045123--\r\n";
    // Stops the test here when the count is wrong, since the next line indexes the list.
    ASSERT_EQ(peer.Requests().size(), 1u);
    EXPECT_EQ(peer.Requests()[0], expected);
}

TEST_F(WebClientTest, EmptyValueGivesAnEmptyValueLine) {
    peer.Add(Ok(""));
    client.PostForm(peer.BaseUrl() + "/hostname-ip", "DOMAINNAME", "");
    const std::string request = peer.Requests().at(0);
    // 11 less than in the test above, which is the length of "example.com".
    EXPECT_EQ(HeaderOf(request, "Content-Length"), "111");
    EXPECT_EQ(BodyOf(request), FormBody(testsupport::kFixedBoundary, "DOMAINNAME", ""));
    // Two line breaks end the part's headers, and the third ends the empty value line before the
    // closing boundary.
    EXPECT_NE(BodyOf(request).find("\r\n\r\n\r\n--"), std::string::npos);
}

TEST_F(WebClientTest, NonAsciiValueIsSentAsQuestionMarksWithMatchingLength) {
    peer.Add(Ok(""));
    // Six UTF-8 bytes forming two characters: one question mark is expected per character, not per
    // byte.
    client.PostForm(peer.BaseUrl() + "/hostname-ip", "DOMAINNAME", "\xE4\xBE\x8B\xE5\xAD\x90.com");
    const std::string request = peer.Requests().at(0);
    const std::string body = BodyOf(request);
    EXPECT_NE(body.find("\r\n\r\n??.com\r\n"), std::string::npos);
    // The length must be taken after the replacement: the value shrinks from 10 bytes to 6, and a
    // larger announced length would leave the server waiting for bytes that never come.
    EXPECT_EQ(HeaderOf(request, "Content-Length"), std::to_string(body.size()));
}

TEST_F(WebClientTest, GetSendsNoTypeNoLengthAndThePortOnlyWhenNotEighty) {
    peer.Add(Ok("x"));
    client.GetPage(peer.BaseUrl() + "/reverse_ip/192.0.2.7");
    // Comparing the whole request also rules out headers that must not be there, such as
    // Content-Type or Content-Length. Unlike the form post, a GET goes out as HTTP/1.1.
    EXPECT_EQ(peer.Requests().at(0), "GET /reverse_ip/192.0.2.7 HTTP/1.1\r\n"
                                     "Connection: keep-alive\r\n"
                                     "Host: 127.0.0.1:" +
                                         std::to_string(peer.Port()) +
                                         "\r\n"
                                         "Accept: text/html, */*\r\n"
                                         "Accept-Encoding: identity\r\n" +
                                         kUserAgentLine + "\r\n");
}

TEST_F(WebClientTest, GetTargetsAreEscapedOnlyWhereNeeded) {
    // The last two cases differ on purpose: a "#" in the query is sent along, while one in the
    // last path segment cuts off the rest.
    const std::pair<std::string, std::string> cases[] = {
        {"/lookups/iplocation.asp?ipaddress=", "GET /lookups/iplocation.asp?ipaddress= HTTP/1.1"},
        {"/reverse_ip/", "GET /reverse_ip/ HTTP/1.1"},
        {"/lookups/iplocation.asp?ipaddress=a b",
         "GET /lookups/iplocation.asp?ipaddress=a%20b HTTP/1.1"},
        {"/reverse_ip/a b", "GET /reverse_ip/a%20b HTTP/1.1"},
        {"/lookups/iplocation.asp?ipaddress=1.2.3.4#top",
         "GET /lookups/iplocation.asp?ipaddress=1.2.3.4#top HTTP/1.1"},
        {"/reverse_ip/1.2.3.4#top", "GET /reverse_ip/1.2.3.4 HTTP/1.1"},
    };
    for (const auto& [path, line] : cases) {
        (void)line;
        // One reply is queued per request; without it the peer would close the connection and
        // GetPage would fail.
        peer.Add(Ok("x"));
        client.GetPage(peer.BaseUrl() + path);
    }
    const auto requests = peer.Requests();
    // The peer serves one connection at a time, so requests are recorded in call order and can be
    // matched with the cases by index. Equal sizes must hold before that loop.
    ASSERT_EQ(requests.size(), std::size(cases));
    for (std::size_t i = 0; i < requests.size(); ++i)
        EXPECT_EQ(requests[i].substr(0, requests[i].find("\r\n")), cases[i].second);
}

// One scripted answer and its expected outcome. A null error means that the call succeeds and the
// body is compared; otherwise the message and the status are compared and the body is not looked
// at.
struct ResponseCase {
    const char* name;
    Reply reply;
    std::string body;  // expected text when the call succeeds
    const char* error; // expected message when it fails, or nullptr
    // Expected StatusCode() of a failing call: the response's code, -1 when the status line has no
    // number, 0 when the failure is not told by a status line, as with a timeout or a broken
    // limit.
    std::int32_t status;
};

// The close flag decides how a body that is too short ends: with a close the client sees the end
// of the stream, without one it waits until its idle bound.
Reply Bytes(std::string bytes, bool close = false) {
    Reply reply;
    reply.bytes = std::move(bytes);
    reply.close = close;
    return reply;
}

// One millisecond between bytes stays far below the idle bound of 1000, while it makes status
// line, headers and body arrive in pieces that the client has to put together.
Reply Dripped(std::string bytes) {
    Reply reply = Bytes(std::move(bytes));
    reply.drip = std::chrono::milliseconds(1);
    return reply;
}

// The pause lets the interim response arrive by itself, so the client has to go on reading instead
// of taking the 100 for the final answer.
Reply ContinueThen(std::string bytes) {
    Reply reply;
    reply.bytes = "HTTP/1.1 100 Continue\r\n\r\n";
    reply.later = std::move(bytes);
    reply.pause = std::chrono::milliseconds(50);
    return reply;
}

class WebResponseTest : public ::testing::TestWithParam<ResponseCase> {};

// Each case has its own peer and client, so a connection left unusable by one case cannot affect
// the next. No case expects a socket error number, not even those where the peer closes or falls
// silent.
TEST_P(WebResponseTest, DecidesAndDecodes) {
    const ResponseCase& c = GetParam();
    ScriptedPeer peer;
    peer.Add(c.reply);
    WebClient client(std::make_shared<FixedClock>(), ShortTimeouts());
    const std::string url = peer.BaseUrl() + "/reverse_ip/192.0.2.7";
    if (c.error == nullptr) {
        EXPECT_EQ(client.GetPage(url), c.body);
    } else {
        const ExchangeError error = FailureOf([&] { client.GetPage(url); });
        EXPECT_EQ(error.Message(), c.error);
        EXPECT_EQ(error.StatusCode(), c.status);
        EXPECT_EQ(error.SocketError(), 0);
    }
}

// The subtracted 3 is the "X: " put before the text, so the complete header lines are 16383 and
// 16384 characters long without their CRLF: the longest that passes and the first that fails.
const std::string k16383(16383 - 3, 'a');
const std::string k16384(16384 - 3, 'a');
// 2097153 bytes, one more than 2 MiB. A 200 with this body is refused, whereas a failing status
// with the same body still has to be reported by its status line.
const std::string kOverTheCap(2 * 1024 * 1024 + 1, 'x');

// Where a body ends early, the framing decides. With Content-Length 100 and a close after 5 bytes
// the call succeeds with "short"; a chunk that announces 9 bytes and brings 4 before the close
// fails; 3 of 10 bytes on an open connection run into the read timeout. Chunk sizes are
// hexadecimal, and the sizes 4 and 6 join to the 10 characters of "Whois page". The gzip case
// grows from 4 bytes to 5, because byte 8B is read as Latin-1 and takes two bytes in UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Responses, WebResponseTest,
    ::testing::Values(
        ResponseCase{"RedirectFails",
                     Bytes("HTTP/1.1 302 Found\r\nLocation: http://elsewhere/\r\n"
                           "Content-Length: 5\r\n\r\nmoved"),
                     "", "HTTP/1.1 302 Found", 302},
        ResponseCase{"OkWithLocationFails", Bytes(Ok("page", "Location: /x\r\n")), "",
                     "HTTP/1.1 200 OK", 200},
        ResponseCase{"CreatedWithLocationSucceeds",
                     Bytes("HTTP/1.1 201 Created\r\nLocation: /x\r\nContent-Length: 4\r\n\r\nmade"),
                     "made", nullptr, 0},
        ResponseCase{"ContinueThenOk", ContinueThen(Ok("final")), "final", nullptr, 0},
        ResponseCase{"NotFoundFailsWithItsStatusLine",
                     Bytes("HTTP/1.1 404 Not Found\r\nContent-Length: 7\r\n\r\nmissing"), "",
                     "HTTP/1.1 404 Not Found", 404},
        // The status line's bytes above 127 are read as Latin-1.
        ResponseCase{"StatusLineWithHighBytes",
                     Bytes("HTTP/1.1 404 Nicht gefunden \xE9\r\nContent-Length: 0\r\n\r\n"), "",
                     "HTTP/1.1 404 Nicht gefunden \xC3\xA9", 404},
        ResponseCase{"UnauthorizedIsNotRetried",
                     Bytes("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n"
                           "Content-Length: 0\r\n\r\n"),
                     "", "HTTP/1.1 401 Unauthorized", 401},
        ResponseCase{"NotModifiedFails", Bytes("HTTP/1.1 304 Not Modified\r\n\r\n"), "",
                     "HTTP/1.1 304 Not Modified", 304},
        ResponseCase{"SwitchingProtocolsFails",
                     Bytes("HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\nstray"), "",
                     "HTTP/1.1 101 Switching Protocols", 101},
        ResponseCase{"StatusWithoutNumber", Bytes("ICY OK\r\n\r\nnoise", true), "", "ICY OK", -1},
        ResponseCase{"ReadUntilClose", Bytes("HTTP/1.0 200 OK\r\n\r\nuntil the end", true),
                     "until the end", nullptr, 0},
        ResponseCase{"ShortContentLength",
                     Bytes("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nshort", true), "short",
                     nullptr, 0},
        ResponseCase{"ChunkedWithExtensionAndTrailer",
                     Bytes("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                           "4;note=\"x\"\r\nWhoi\r\n6\r\ns page\r\n0\r\nX-Sum: 1\r\n\r\n"),
                     "Whois page", nullptr, 0},
        ResponseCase{"NoContent", Bytes("HTTP/1.1 204 No Content\r\n\r\n"), "", nullptr, 0},
        ResponseCase{"UsAsciiByteE9IsEAcute",
                     Bytes(Ok("caf\xE9", "Content-Type: text/html; charset=US-ASCII\r\n")),
                     "caf\xC3\xA9", nullptr, 0},
        ResponseCase{"GzipBodyComesBackUndecoded",
                     Bytes(Ok(std::string("\x1F\x8B\x08\x00", 4),
                              "Content-Encoding: gzip\r\nContent-Type: text/html\r\n")),
                     std::string("\x1F\xC2\x8B\x08\x00", 5), nullptr, 0},
        ResponseCase{"ByteByByte", Dripped(Ok("slow", "X-Folded: a\r\n b\r\n")), "slow", nullptr,
                     0},
        ResponseCase{"CloseWithoutAnswer", Bytes("", true), "", "Connection Closed Gracefully.", 0},
        ResponseCase{"CloseInChunkedBody",
                     Bytes("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nhalf", true),
                     "", "Connection Closed Gracefully.", 0},
        ResponseCase{"HeaderLineOf16383Passes", Bytes(Ok("fine", "X: " + k16383 + "\r\n")), "fine",
                     nullptr, 0},
        ResponseCase{"HeaderLineOf16384Fails", Bytes(Ok("never", "X: " + k16384 + "\r\n")), "",
                     "Max line length exceeded.", 0},
        ResponseCase{"SilentPeerTimesOut",
                     Bytes("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"), "",
                     "Read timed out.", 0},
        // A failing response is told by its status line, however long its body: the part
        // past the body cap is read and thrown away.
        ResponseCase{"NotFoundPastTheBodyCapKeepsItsStatusLine",
                     Bytes("HTTP/1.1 404 Not Found\r\nContent-Length: " +
                           std::to_string(kOverTheCap.size()) + "\r\n\r\n" + kOverTheCap),
                     "", "HTTP/1.1 404 Not Found", 404},
        ResponseCase{"ChunkedServerErrorPastTheBodyCap",
                     Bytes("HTTP/1.1 500 Internal Server Error\r\nTransfer-Encoding: chunked\r\n"
                           "\r\n100000\r\n" + kOverTheCap.substr(0, 0x100000) + "\r\n100000\r\n" +
                           kOverTheCap.substr(0, 0x100000) + "\r\n0\r\n\r\n"),
                     "", "HTTP/1.1 500 Internal Server Error", 500},
        ResponseCase{"RedirectReadToTheClosePastTheBodyCap",
                     Bytes("HTTP/1.0 301 Moved Permanently\r\nLocation: /x\r\n\r\n" + kOverTheCap,
                           true),
                     "", "HTTP/1.0 301 Moved Permanently", 301},
        ResponseCase{"OkPastTheBodyCapFails",
                     Bytes("HTTP/1.1 200 OK\r\nContent-Length: " +
                           std::to_string(kOverTheCap.size()) + "\r\n\r\n" + kOverTheCap),
                     "", "Response body too large.", 0},
        ResponseCase{"EndlessHeadIsBounded",
                     [] {
                         std::string head = "HTTP/1.1 200 OK\r\n";
                         // 1001 short lines make a head of 9920 bytes. That is less than the
                         // single line of 16383 characters accepted above, so it is the number of
                         // lines that goes over the limit here, not their size.
                         for (int i = 0; i < 1001; ++i)
                             head += "X-" + std::to_string(i) + ": 1\r\n";
                         return Bytes(head + "\r\n");
                     }(),
                     "", "Response header too large.", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebClientTest, RedirectOfThePostMakesNoFurtherRequest) {
    peer.Add("HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n");
    const ExchangeError error = FailureOf(
        [&] { client.PostForm(peer.BaseUrl() + "/hostname-ip", "DOMAINNAME", "example.com"); });
    EXPECT_EQ(error.Message(), "HTTP/1.1 302 Found");
    // A client that followed the redirect would have left a second request here.
    EXPECT_EQ(peer.Requests().size(), 1u);
}

TEST_F(WebClientTest, PostAnswerWithoutLengthIsReadUntilTheClose) {
    peer.Add("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\nLookup IP Address", true);
    // Only 9 of the announced 50 bytes come before the close, and the call still succeeds with
    // what arrived.
    peer.Add("HTTP/1.0 200 OK\r\nContent-Length: 50\r\n\r\ncut short", true);
    EXPECT_EQ(client.PostForm(peer.BaseUrl() + "/hostname-ip", "DOMAINNAME", "a"),
              "Lookup IP Address");
    EXPECT_EQ(client.PostForm(peer.BaseUrl() + "/hostname-ip", "DOMAINNAME", "b"), "cut short");
}

TEST_F(WebClientTest, EachResponseIsDecodedByItsOwnCharset) {
    // The same two bytes are sent twice. Declared as UTF-8 they are one character and come back
    // unchanged; without a charset each byte is read as Latin-1, so C3 becomes C3 83 and A9
    // becomes C2 A9. Sharing one client shows that the first charset is not carried over.
    peer.Add(Ok("\xC3\xA9", "Content-Type: text/html; charset=UTF-8\r\n"));
    peer.Add(Ok("\xC3\xA9", "Content-Type: text/html\r\n"));
    EXPECT_EQ(client.GetPage(peer.BaseUrl() + "/a"), "\xC3\xA9");
    EXPECT_EQ(client.GetPage(peer.BaseUrl() + "/b"), "\xC3\x83\xC2\xA9");
}

TEST_F(WebClientTest, TwoGetsTravelOnOneConnection) {
    peer.Add(Ok("one"));
    peer.Add(Ok("two"));
    EXPECT_EQ(client.GetPage(peer.BaseUrl() + "/a"), "one");
    EXPECT_EQ(client.GetPage(peer.BaseUrl() + "/b"), "two");
    EXPECT_EQ(peer.Connections(), 1);
}

TEST_F(WebClientTest, FailingResponseIsReadSoTheConnectionStaysUsable) {
    // The 7 bytes of this body have to be read although the call fails; left on the connection,
    // they would be taken for the start of the next response.
    peer.Add("HTTP/1.1 404 Not Found\r\nContent-Length: 7\r\n\r\nmissing");
    peer.Add(Ok("next"));
    // The error itself does not matter here, but FailureOf still reports it if the call succeeds.
    FailureOf([&] { client.GetPage(peer.BaseUrl() + "/a"); });
    EXPECT_EQ(client.GetPage(peer.BaseUrl() + "/b"), "next");
    EXPECT_EQ(peer.Connections(), 1);
}

TEST_F(WebClientTest, ConnectionCloseIsHonoured) {
    // The peer leaves the connection open after this reply, so it is the client that must act on
    // the header, here written with a capital C. The peer serves one connection at a time and gets
    // to the second when the first has ended.
    peer.Add(Ok("one", "Connection: Close\r\n"));
    peer.Add(Ok("two"));
    client.GetPage(peer.BaseUrl() + "/a");
    client.GetPage(peer.BaseUrl() + "/b");
    EXPECT_EQ(peer.Connections(), 2);
}

TEST_F(WebClientTest, PeerThatClosedMeanwhileGetsANewConnection) {
    // Unlike in the test above, the peer closes without announcing it, so the client has to notice
    // this on the kept connection before it sends the next request.
    peer.Add(Bytes(Ok("one"), true));
    peer.Add(Ok("two"));
    client.GetPage(peer.BaseUrl() + "/a");
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // let the close arrive
    EXPECT_EQ(client.GetPage(peer.BaseUrl() + "/b"), "two");
    EXPECT_EQ(peer.Connections(), 2);
}

TEST_F(WebClientTest, EveryPostOpensANewConnection) {
    peer.Add(Ok("get"));
    // Even a connection that was offered as keep-alive is not used for the next POST. The GET and
    // the two POSTs therefore make three connections.
    peer.Add(Ok("post one", "Connection: keep-alive\r\n"));
    peer.Add(Ok("post two", "Connection: keep-alive\r\n"));
    client.GetPage(peer.BaseUrl() + "/a");
    client.PostForm(peer.BaseUrl() + "/hostname-ip", "DOMAINNAME", "x");
    client.PostForm(peer.BaseUrl() + "/hostname-ip", "DOMAINNAME", "y");
    EXPECT_EQ(peer.Connections(), 3);
}

TEST_F(WebClientTest, PostConnectionIsKeptOnlyWhenThePeerOffersKeepAlive) {
    // The first POST's answer offers keep-alive, so the following GET travels on the same
    // connection and the count stays at 1. The second POST opens connection 2, and as its answer
    // makes no such offer, the last GET needs connection 3.
    peer.Add(Ok("post", "Connection: Keep-Alive\r\n"));
    peer.Add(Ok("get"));
    peer.Add(Ok("post"));
    peer.Add(Ok("get"));
    client.PostForm(peer.BaseUrl() + "/hostname-ip", "DOMAINNAME", "x");
    client.GetPage(peer.BaseUrl() + "/a");
    EXPECT_EQ(peer.Connections(), 1);
    client.PostForm(peer.BaseUrl() + "/hostname-ip", "DOMAINNAME", "x");
    client.GetPage(peer.BaseUrl() + "/a");
    EXPECT_EQ(peer.Connections(), 3);
}

TEST_F(WebClientTest, HostsAreComparedWithoutCaseButPortsAndNamesCount) {
    // Both spellings are listed because LoopbackNames compares names exactly. That keeps the
    // resolver out of the question: reuse in the second call is the client's own decision.
    auto names = std::make_shared<testsupport::LoopbackNames>(
        std::vector<std::string>{"a.pinpost.test", "A.PINPOST.TEST", "b.pinpost.test"});
    WebClient named(clock, ShortTimeouts(), names);
    for (int i = 0; i < 3; ++i)
        peer.Add(Ok("x"));
    const std::string port = ":" + std::to_string(peer.Port());
    named.GetPage("http://a.pinpost.test" + port + "/1");
    named.GetPage("http://A.PINPOST.TEST" + port + "/2");
    EXPECT_EQ(peer.Connections(), 1);
    // This name leads to the same address and port as the others, yet it needs its own connection:
    // connections are kept by host name, not by address.
    named.GetPage("http://b.pinpost.test" + port + "/3");
    EXPECT_EQ(peer.Connections(), 2);
}

TEST_F(WebClientTest, FailureBeforeAnyHeadClosesTheConnectionAndTheClientGoesOn) {
    peer.Add(Ok("one"));
    // Closes after the second request without a byte of answer. A client that silently repeated
    // the request would receive "three" and the call would not fail.
    peer.Add(Bytes("", true));
    peer.Add(Ok("three"));
    client.GetPage(peer.BaseUrl() + "/1");
    EXPECT_EQ(FailureOf([&] { client.GetPage(peer.BaseUrl() + "/2"); }).Message(),
              "Connection Closed Gracefully.");
    EXPECT_EQ(client.GetPage(peer.BaseUrl() + "/3"), "three");
    EXPECT_EQ(peer.Connections(), 2);
}

TEST_F(WebClientTest, TimedOutReadLeavesTheClientUsable) {
    // Seven of the ten announced bytes never come. The connection must be dropped after the
    // timeout, or the next answer would be taken for the rest of this body; hence two connections
    // at the end.
    peer.Add("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
    peer.Add(Ok("fresh"));
    EXPECT_EQ(FailureOf([&] { client.GetPage(peer.BaseUrl() + "/1"); }).Message(),
              "Read timed out.");
    EXPECT_EQ(client.GetPage(peer.BaseUrl() + "/2"), "fresh");
    EXPECT_EQ(peer.Connections(), 2);
}

// Every read gets a byte well within the idle bound, but the exchange as a whole has an end.
TEST_F(WebClientTest, DrippingPeerCannotHoldTheExchangePastItsBound) {
    Reply reply;
    // 79 bytes in all: 17 for the status line, 20 for the length header, 2 for the blank line and
    // 40 for the body.
    reply.bytes = Ok(std::string(40, 'x'));
    reply.drip = std::chrono::milliseconds(50); // about 4 s for the whole answer
    peer.Add(reply);
    WebTimeouts timeouts = ShortTimeouts();
    // With 50 ms between bytes the idle bound of 1000 ms cannot run out, so the timeout below can
    // come from this bound alone. After 400 ms about 8 bytes have arrived, not even the whole
    // status line.
    timeouts.exchange = std::chrono::milliseconds(400);
    WebClient bounded(clock, timeouts);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(FailureOf([&] { bounded.GetPage(peer.BaseUrl() + "/slow"); }).Message(),
              "Read timed out.");
    // Two seconds lie between the bound and the roughly 4 s of the full answer, which leaves room
    // for a slow machine and still proves that the client did not wait for the end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(WebClientTest, NotModifiedLeavesTheConnectionUsable) {
    // A 304 has no body even without a Content-Length. A client that read until the close would
    // hang here until its idle bound and lose the connection, instead of reusing it for the next
    // GET.
    peer.Add("HTTP/1.1 304 Not Modified\r\n\r\n");
    peer.Add(Ok("fresh"));
    EXPECT_EQ(FailureOf([&] { client.GetPage(peer.BaseUrl() + "/1"); }).StatusCode(), 304);
    EXPECT_EQ(client.GetPage(peer.BaseUrl() + "/2"), "fresh");
    EXPECT_EQ(peer.Connections(), 1);
}

// After a protocol switch the connection no longer speaks HTTP to us.
TEST_F(WebClientTest, SwitchingProtocolsGivesUpTheConnection) {
    peer.Add("HTTP/1.1 101 Switching Protocols\r\nUpgrade: other\r\nConnection: Upgrade\r\n\r\n");
    peer.Add(Ok("fresh"));
    EXPECT_EQ(FailureOf([&] { client.GetPage(peer.BaseUrl() + "/1"); }).StatusCode(), 101);
    EXPECT_EQ(client.GetPage(peer.BaseUrl() + "/2"), "fresh");
    // The peer has not closed the first connection, so the second one shows that the client itself
    // gave it up.
    EXPECT_EQ(peer.Connections(), 2);
}

TEST(WebClientSocketTest, RefusedConnection) {
    WebClient client(std::make_shared<FixedClock>(), ShortTimeouts());
    const std::string url = testsupport::LoopbackUrl(testsupport::UnusedPort()) + "/";
    const ExchangeError error = FailureOf([&] { client.GetPage(url); });
    EXPECT_EQ(error.Message(), "Socket Error # 10061\r\nConnection refused.");
    EXPECT_EQ(error.SocketError(), 10061);
    // No response was received, so there is no HTTP status to report.
    EXPECT_EQ(error.StatusCode(), 0);
}

// A listener that never accepts and whose queue is full: the system drops further connection
// attempts, so a connect hangs until our bound.
TEST(WebClientSocketTest, ConnectThatHangsTimesOut) {
    std::uint16_t port = 0;
    const int listener = testsupport::ListenOnLoopback(port, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    // These sockets stay open until the client has been tried: each connection that got through
    // holds a place in the listener's queue.
    std::vector<int> fillers;
    bool queueFull = false;
    for (int i = 0; i < 16 && !queueFull; ++i) {
        // Non-blocking, so that connect returns at once and the wait for it is bounded by the poll
        // below instead of by the system's own connect timeout.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        fillers.push_back(fd);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            continue;
        pollfd entry{fd, POLLOUT, 0};
        // poll gives 0 when nothing happened within 200 ms, which means that this attempt was left
        // unanswered. An attempt that completes makes the socket writable and the loop tries
        // another, up to 16.
        queueFull = ::poll(&entry, 1, 200) == 0;
    }
    if (queueFull) {
        WebTimeouts timeouts = ShortTimeouts();
        // Shorter than the 2000 ms of ShortTimeouts, which would work as well but make the test
        // slower.
        timeouts.connect = std::chrono::milliseconds(300);
        WebClient client(std::make_shared<FixedClock>(), timeouts);
        const std::string url = testsupport::LoopbackUrl(port) + "/";
        const ExchangeError error = FailureOf([&] { client.GetPage(url); });
        EXPECT_EQ(error.Message(), "Connect timed out.");
    }
    for (int fd : fillers)
        ::close(fd);
    ::close(listener);
    // Comes after the sockets are closed because GTEST_SKIP returns from the test at once.
    if (!queueFull)
        GTEST_SKIP() << "this system does not hold back connections to a full listener";
}

// A label longer than 63 bytes under the reserved ".invalid" domain: no resolver can answer it,
// and glibc rejects it without asking a name server, so the test does not need a network.
TEST(WebClientSocketTest, UnresolvableHost) {
    WebClient client(std::make_shared<FixedClock>(), ShortTimeouts());
    const std::string url = "http://" + std::string(70, 'x') + ".invalid/";
    const ExchangeError error = FailureOf([&] { client.GetPage(url); });
    // The same number and text as for a name that a name server says does not exist.
    EXPECT_EQ(error.Message(), "Socket Error # 11001\r\nHost not found.");
    EXPECT_EQ(error.SocketError(), 11001);
}

// A server that refuses a request body too large answers at once and closes, which resets the
// connection while the body is still going out: its answer is what the user reads, as curl
// shows it, not the reset.
TEST_F(WebClientTest, AnAnswerGivenBeforeTheBodyIsTakenIsReported) {
    Reply refusal = Bytes("HTTP/1.1 413 Payload Too Large\r\nContent-Length: 14\r\n"
                          "Connection: close\r\n\r\nbody too large",
                          true);
    refusal.beforeBody = true;
    peer.Add(refusal);
    // The value has to be larger than what the socket buffers take in; a small body would be sent
    // completely before the refusal arrives, and there would be no reset during the send.
    const std::string value(10 * 1024 * 1024, 'v');
    const ExchangeError error =
        FailureOf([&] { client.PostForm(peer.BaseUrl() + "/hostname-ip", "DOMAINNAME", value); });
    EXPECT_EQ(error.Message(), "HTTP/1.1 413 Payload Too Large");
    EXPECT_EQ(error.StatusCode(), 413);
    // Zero shows that the reset, which has the number 10054, did not replace the answer.
    EXPECT_EQ(error.SocketError(), 0);
    // The client goes on.
    peer.Add(Ok("next"));
    EXPECT_EQ(client.GetPage(peer.BaseUrl() + "/next"), "next");
}

// A peer that resets the connection while we are still sending must fail the call, not kill
// the program with SIGPIPE.
TEST(WebClientSocketTest, PeerResettingDuringTheRequestFailsTheCall) {
    std::uint16_t port = 0;
    const int listener = testsupport::ListenOnLoopback(port, 1);
    std::thread resetter([listener] {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd >= 0) {
            // Lingering switched on with a time of zero makes close send a reset instead of an
            // orderly end of the stream.
            const linger reset{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            ::close(fd);
        }
    });
    WebClient client(std::make_shared<FixedClock>(), ShortTimeouts());
    const std::string url = testsupport::LoopbackUrl(port) + "/hostname-ip";
    // 16 MiB keep the client sending when the reset arrives; a small request could fit into the
    // socket buffers before it.
    const std::string value(16 * 1024 * 1024, 'v');
    const ExchangeError error = FailureOf([&] { client.PostForm(url, "DOMAINNAME", value); });
    // The text is left open, because it can depend on the moment at which the client meets the
    // reset.
    EXPECT_FALSE(error.Message().empty());
    // The join comes before the listener is closed, since the thread's accept uses it. It must
    // also run before the thread object goes out of scope, as destroying a joinable thread ends
    // the program.
    resetter.join();
    ::close(listener);
}

} // namespace
} // namespace pinpost::lookup
