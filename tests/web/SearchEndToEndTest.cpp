/*
 * Runs whole lookups through RunSearch with a real WebClient against three local peers, and checks
 * both what ends up in the view and what went over the wire. A host name is posted to the first
 * service, the address found in its page replaces the view's target, and that address then goes
 * into the URLs of the location and reverse services. Replies are queued before RunSearch starts,
 * because a peer with none left closes the connection. Each test uses one WebClient, which is what
 * carries cookies from one lookup to the next.
 */
#include "ExchangeError.h"
#include "FixedClock.h"
#include "LoopbackNames.h"
#include "PatternMatcher.h"
#include "RecordingView.h"
#include "ScriptedPeer.h"
#include "Search.h"
#include "WebClient.h"

#include <gtest/gtest.h>

namespace pinpost::lookup {
namespace {

using testsupport::ScriptedPeer;

// Extra headers must bring their own CRLF, since Content-Length follows them directly. The length
// counts the body's bytes, so the client knows where the page ends without a close.
std::string Page(const std::string& body, const std::string& headers = "") {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

const std::string kNamePage =
    "<html><body>\r\nLookup IP Address: <a href=\"/ip/192.0.2.7\">192.0.2.7</a>\r\n</body>";
// There is no row for a state, which the first test expects to see as "Not Found".
const std::string kLocationPage =
    "<table>\n<tr><td>City</td><td align=\"left\"><b>S\xC3\xA3o Paulo</b></td></tr>\n"
    "<tr><td>Country</td><td align=\"left\"><b>Brazil</b></td></tr>\n</table>";
// a.example stands twice so that a test can tell that duplicates are kept, in page order.
const std::string kReversePage = "<a href=\"/whois/a.example\">Whois</a>\n"
                                 "<a href=\"/whois/b.example\">Whois</a>\n"
                                 "<a href=\"/whois/a.example\">Whois</a>\n";

std::string RequestLine(const std::string& request) {
    return request.substr(0, request.find("\r\n"));
}

// The match includes the line break and the colon, so a Cookie2 line is not taken for it; those 10
// characters are then skipped. Gives an empty string when the request has no such line.
std::string CookieOf(const std::string& request) {
    const auto at = request.find("\r\nCookie: ");
    if (at == std::string::npos)
        return {};
    return request.substr(at + 10, request.find("\r\n", at + 10) - at - 10);
}

TEST(SearchEndToEndTest, FillsTheViewFromThreeServices) {
    ScriptedPeer names, location, reverse;
    names.Add(Page(kNamePage));
    location.Add(Page(kLocationPage));
    reverse.Add(Page(kReversePage));
    WebClient client(std::make_shared<testsupport::FixedClock>());
    PatternMatcher matcher;
    testsupport::RecordingView view;
    view.target = "www.example.com";

    RunSearch(view, client, matcher,
              ServiceUrls{names.BaseUrl(), location.BaseUrl(), reverse.BaseUrl()});

    EXPECT_EQ(view.target, "192.0.2.7");
    EXPECT_EQ(view.city, "S\xC3\xA3o Paulo");
    EXPECT_EQ(view.country, "Brazil");
    EXPECT_EQ(view.state, "Not Found");
    EXPECT_EQ(view.hostNames, (std::vector<std::string>{"a.example", "b.example", "a.example"}));
    EXPECT_EQ(view.status, "");
    ASSERT_EQ(names.Requests().size(), 1u);
    EXPECT_EQ(RequestLine(names.Requests()[0]), "POST /hostname-ip HTTP/1.0");
    EXPECT_NE(names.Requests()[0].find("\r\n\r\nwww.example.com\r\n"), std::string::npos);
    EXPECT_EQ(RequestLine(location.Requests().at(0)),
              "GET /lookups/iplocation.asp?ipaddress=192.0.2.7 HTTP/1.1");
    EXPECT_EQ(RequestLine(reverse.Requests().at(0)), "GET /reverse_ip/192.0.2.7 HTTP/1.1");
}

TEST(SearchEndToEndTest, FailedLocationStopsTheLookupWithTheStatusLine) {
    ScriptedPeer names, location, reverse;
    names.Add(Page(kNamePage));
    location.Add("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 4\r\n\r\nbusy");
    WebClient client(std::make_shared<testsupport::FixedClock>());
    PatternMatcher matcher;
    testsupport::RecordingView view;
    view.target = "www.example.com";
    try {
        RunSearch(view, client, matcher,
                  ServiceUrls{names.BaseUrl(), location.BaseUrl(), reverse.BaseUrl()});
        ADD_FAILURE() << "the lookup did not fail";
    } catch (const ExchangeError& error) {
        EXPECT_EQ(error.Message(), "HTTP/1.1 503 Service Unavailable");
    }
    // The names step had already succeeded, so its address stays in the view, while the status
    // still shows the step that failed.
    EXPECT_EQ(view.target, "192.0.2.7");
    EXPECT_EQ(view.status, "[+] Locating ...");
    EXPECT_TRUE(reverse.Requests().empty());
}

// Cookies need host names (an address never gets any), so the three services get names that
// the test maps onto loopback.
TEST(SearchEndToEndTest, EachServiceGetsOnlyItsOwnCookieOnTheNextLookup) {
    ScriptedPeer names, location, reverse;
    for (int run = 0; run < 2; ++run) {
        names.Add(Page(kNamePage, run == 0 ? "Set-Cookie: sid=names1; path=/\r\n" : ""));
        location.Add(Page(kLocationPage, run == 0 ? "Set-Cookie: loc=here\r\n" : ""));
        reverse.Add(Page(kReversePage, run == 0 ? "Set-Cookie2: rev=1; Version=1\r\n" : ""));
    }
    auto resolver = std::make_shared<testsupport::LoopbackNames>(std::vector<std::string>{
        "names.pinpost.test", "location.pinpost.test", "reverse.pinpost.test"});
    // The same client must serve both runs: the view is new each time, so a cookie set in the
    // first run can reach the second through the client alone.
    WebClient client(std::make_shared<testsupport::FixedClock>(), WebTimeouts{}, resolver);
    PatternMatcher matcher;
    const ServiceUrls urls{"http://names.pinpost.test:" + std::to_string(names.Port()),
                           "http://location.pinpost.test:" + std::to_string(location.Port()),
                           "http://reverse.pinpost.test:" + std::to_string(reverse.Port())};
    for (int run = 0; run < 2; ++run) {
        testsupport::RecordingView view;
        view.target = "www.example.com";
        RunSearch(view, client, matcher, urls);
    }
    ASSERT_EQ(names.Requests().size(), 2u);
    ASSERT_EQ(location.Requests().size(), 2u);
    ASSERT_EQ(reverse.Requests().size(), 2u);
    EXPECT_EQ(CookieOf(names.Requests()[0]), "");
    EXPECT_EQ(CookieOf(location.Requests()[0]), "");
    EXPECT_EQ(CookieOf(reverse.Requests()[0]), "");
    EXPECT_EQ(CookieOf(names.Requests()[1]), "sid=names1");
    EXPECT_EQ(CookieOf(location.Requests()[1]), "loc=here");
    EXPECT_EQ(CookieOf(reverse.Requests()[1]), "rev=1");
    // This service set its cookie with a plain Set-Cookie, and the Cookie2 line is still expected
    // beside the Cookie line.
    EXPECT_NE(names.Requests()[1].find("\r\nCookie2: $Version=\"1\"\r\n"), std::string::npos);
}

} // namespace
} // namespace pinpost::lookup
