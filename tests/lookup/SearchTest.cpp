/*
 * Runs whole lookups through RunSearch against a scripted web and a recording view, and checks
 * both the results and the order of steps. The fixture refills the view with old values and the
 * web with three good pages; a test changes what it needs and calls Run. RunSearch then posts the
 * name, fetches the location page and the reverse page, and writes to the view between requests.
 * The tests afterwards read the view's call log and fields and the web's request log. Changes to
 * the script must come after SetUp, which replaces both objects.
 */
#include "Search.h"

#include "ExchangeError.h"
#include "RecordingView.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace pinpost::lookup {
namespace {

using testsupport::RecordingView;
using Calls = std::vector<std::string>;

const ServiceUrls kServices{"http://names.test", "http://where.test:8080", "http://rev.test"};

// A web exchange that answers from a script: one page (or a failure) per URL, and a log of the
// requests in the order they were made.
class ScriptedWeb : public WebExchange {
public:
    // A URL with no entry here answers with an empty page, not a failure.
    std::map<std::string, std::string> pages;
    std::optional<std::string> failAt; // URL whose exchange throws
    std::vector<std::string> requests;

    std::string PostForm(const std::string& url, const std::string& field,
                         const std::string& value) override {
        // Logged before Answer runs, so a request that throws still counts.
        requests.push_back("POST " + url + " " + field + "=" + value);
        return Answer(url);
    }
    std::string GetPage(const std::string& url) override {
        requests.push_back("GET " + url);
        return Answer(url);
    }

private:
    std::string Answer(const std::string& url) {
        // An empty optional equals no string, so nothing throws until a test sets failAt.
        if (failAt == url)
            throw ExchangeError("HTTP/1.1 503 Service Unavailable", 503);
        auto it = pages.find(url);
        return it == pages.end() ? std::string() : it->second;
    }
};

const std::string kNameUrl = "http://names.test/hostname-ip";
// Ends in the address that kAddressPage yields; the two must change together, or the location
// request finds no scripted page.
const std::string kLocationUrl =
    "http://where.test:8080/lookups/iplocation.asp?ipaddress=192.0.2.7";
const std::string kReverseUrl = "http://rev.test/reverse_ip/192.0.2.7";

const std::string kAddressPage =
    "<html><body>\n"
    "<p>Lookup IP Address: <a href=\"/lookups/iplocation.asp?ipaddress=192.0.2.7\">192.0.2.7</a>"
    "</p>\n</body></html>\n";

// Each row ends its own line, because the greedy captures run on to the last bold cell of a line.
// With all three flags false the table is empty.
std::string LocationPage(bool city, bool country, bool state) {
    std::string page = "<table>\n";
    if (city)
        page += "<tr><td>City</td><td align=left><b>Springfield</b></td></tr>\n";
    if (country)
        page += "<tr><td>Country</td><td align=left><b>United States</b></td></tr>\n";
    if (state)
        page += "<tr><td>State or Region</td><td align=left><b>Illinois</b></td></tr>\n";
    return page + "</table>\n";
}

// a.example is listed twice to show that repeats are kept, in page order.
const std::string kReversePage = "<a href=\"/whois/a.example\">Whois</a>\n"
                                 "<a href=\"/whois/b.example\">Whois</a>\n"
                                 "<a href=\"/whois/a.example\">Whois</a>\n";

class SearchTest : public ::testing::Test {
protected:
    // Tests that loop over cases call this again by hand, since the framework runs it once per
    // test. The old values let a test tell a field that was left alone from one that was written.
    void SetUp() override {
        view = RecordingView{};
        web = ScriptedWeb{};
        view.target = "example.org";
        view.city = "old city";
        view.country = "old country";
        view.state = "old state";
        view.hostNames = {"old.example"};
        web.pages = {{kNameUrl, kAddressPage},
                     {kLocationUrl, LocationPage(true, true, true)},
                     {kReverseUrl, kReversePage}};
    }
    void Run() { RunSearch(view, web, matcher, kServices); }

    RecordingView view;
    ScriptedWeb web;
    // Not replaced by SetUp, so within a looping test the next lookup starts with a matcher the
    // previous one has used.
    PatternMatcher matcher;
};

TEST_F(SearchTest, SuccessfulLookupMakesTheWholeSequenceInOrder) {
    Run();
    EXPECT_EQ(
        view.calls,
        (Calls{"ShowStatus([+] Getting IP ...)", "GetTarget", "SetTarget(192.0.2.7)",
               "ShowStatus([+] Locating ...)", "GetTarget", "SetCity(Springfield)",
               "SetCountry(United States)", "SetState(Illinois)", "ShowStatus([+] Getting DNS ...)",
               "ClearHostNames", "GetTarget", "AddHostName(a.example)", "AddHostName(b.example)",
               "AddHostName(a.example)", "ShowStatus()"}));
    EXPECT_EQ(web.requests, (Calls{"POST " + kNameUrl + " DOMAINNAME=example.org",
                                   "GET " + kLocationUrl, "GET " + kReverseUrl}));
}

TEST_F(SearchTest, MissingAddressLineShowsErrorThenEmptiesStatusAndChangesNothingElse) {
    web.pages[kNameUrl] = "<html>no such host</html>";
    Run();
    EXPECT_EQ(view.calls, (Calls{"ShowStatus([+] Getting IP ...)", "GetTarget",
                                 "ShowStatus([-] Error)", "ShowStatus()"}));
    EXPECT_EQ(web.requests.size(), 1u);
    EXPECT_EQ(view.target, "example.org");
    EXPECT_EQ(view.city, "old city");
    EXPECT_EQ(view.hostNames, Calls{"old.example"});
}

TEST_F(SearchTest, EachMissingLocationRowFallsBackOnItsOwn) {
    struct Case {
        bool city, country, state;
        const char* expectCity;
        const char* expectCountry;
        const char* expectState;
    };
    const Case cases[] = {
        {false, true, true, "Not Found", "United States", "Illinois"},
        {true, false, true, "Springfield", "Not Found", "Illinois"},
        {true, true, false, "Springfield", "United States", "Not Found"},
        {false, false, false, "Not Found", "Not Found", "Not Found"},
    };
    for (const Case& c : cases) {
        SetUp();
        web.pages[kLocationUrl] = LocationPage(c.city, c.country, c.state);
        Run();
        SCOPED_TRACE(std::string(c.expectCity) + "/" + c.expectCountry + "/" + c.expectState);
        EXPECT_EQ(view.city, c.expectCity);
        EXPECT_EQ(view.country, c.expectCountry);
        EXPECT_EQ(view.state, c.expectState);
        // These are the three links of kReversePage: a missing location row does not stop the
        // reverse stage.
        EXPECT_EQ(view.hostNames.size(), 3u);
        EXPECT_EQ(view.status, "");
    }
}

TEST_F(SearchTest, EmptyReversePageLeavesTheListEmpty) {
    web.pages[kReverseUrl] = "<html>nothing known</html>";
    Run();
    // The list began with old.example, so an empty one means the stage cleared it.
    EXPECT_TRUE(view.hostNames.empty());
    EXPECT_EQ(view.calls.back(), "ShowStatus()");
}

TEST_F(SearchTest, TargetIsAppendedUnescapedAndReadAgainFromTheView) {
    web.pages[kNameUrl] =
        "Lookup IP Address: <a href=x>10.0.0.1 #frag&x=1</a>\n"; // whatever the page says goes
    Run();
    EXPECT_EQ(web.requests[1],
              "GET http://where.test:8080/lookups/iplocation.asp?ipaddress=10.0.0.1 #frag&x=1");
    // Neither new URL is scripted, so both GETs get an empty page; the lookup still goes on to its
    // third request.
    EXPECT_EQ(web.requests[2], "GET http://rev.test/reverse_ip/10.0.0.1 #frag&x=1");
}

TEST_F(SearchTest, LaterStagesUseWhatTheTargetFieldHoldsNotTheCapturedAddress) {
    view.targetRewrittenTo = "198.51.100.9";
    web.pages[kLocationUrl] = "";
    Run();
    EXPECT_EQ(web.requests[1],
              "GET http://where.test:8080/lookups/iplocation.asp?ipaddress=198.51.100.9");
    EXPECT_EQ(web.requests[2], "GET http://rev.test/reverse_ip/198.51.100.9");
}

TEST_F(SearchTest, TheFirstMatchOfAPageCountsWhenItsRowsRepeat) {
    // The second anchor stands on a line of its own, out of reach of the greedy groups; taking it
    // would need a later match.
    web.pages[kNameUrl] = kAddressPage + "Lookup IP Address: <a href=x>192.0.2.99</a>\n";
    web.pages[kLocationUrl] = LocationPage(true, true, true) + "<table>\n" +
                              "<tr><td>City</td><td align=left><b>Shelbyville</b></td></tr>\n" +
                              "<tr><td>Country</td><td align=left><b>Canada</b></td></tr>\n" +
                              "<tr><td>State or Region</td><td align=left><b>Ohio</b></td></tr>\n";
    Run();
    EXPECT_EQ(view.target, "192.0.2.7");
    EXPECT_EQ(view.city, "Springfield");
    EXPECT_EQ(view.country, "United States");
    EXPECT_EQ(view.state, "Illinois");
}

TEST_F(SearchTest, FailedExchangeEndsTheLookupAtOnceAndLeavesTheStageStatus) {
    struct Case {
        std::string failingUrl;
        const char* status;
        const char* target;
        const char* city;
        // Empty for the reverse failure, because the list is cleared before that request is made.
        Calls hostNames;
        std::size_t requests;
    };
    const Case cases[] = {
        {kNameUrl, "[+] Getting IP ...", "example.org", "old city", {"old.example"}, 1},
        {kLocationUrl, "[+] Locating ...", "192.0.2.7", "old city", {"old.example"}, 2},
        {kReverseUrl, "[+] Getting DNS ...", "192.0.2.7", "Springfield", {}, 3},
    };
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(c.failingUrl);
        // Has to follow SetUp, whose fresh ScriptedWeb has no failAt.
        web.failAt = c.failingUrl;
        try {
            Run();
            ADD_FAILURE() << "the failure did not reach the caller";
        } catch (const ExchangeError& error) {
            EXPECT_EQ(error.Message(), "HTTP/1.1 503 Service Unavailable");
            EXPECT_EQ(error.StatusCode(), 503);
        }
        EXPECT_EQ(view.status, c.status);
        EXPECT_EQ(view.target, c.target);
        EXPECT_EQ(view.city, c.city);
        EXPECT_EQ(view.hostNames, c.hostNames);
        EXPECT_EQ(web.requests.size(), c.requests);
        // A finished lookup and one that finds no address both end with an empty status; a failed
        // exchange must not.
        EXPECT_NE(view.calls.back(), "ShowStatus()");
    }
}

} // namespace
} // namespace pinpost::lookup
