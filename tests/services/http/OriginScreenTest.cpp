// Web pages are kept away: a browser reaches a loopback server from any page by a cross-site
// form or a rebound name, and always gives itself away by its headers; programs do not.

#include "OriginScreen.h"

#include <gtest/gtest.h>

namespace pinpost::http {
namespace {

struct OriginCase {
    const char* name;
    Headers headers;
    // Zero means the request is let through; 403 is the refusal.
    int status;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OriginCase.
void PrintTo(const OriginCase& c, std::ostream* out) {
    *out << c.name;
}

// The program's own POST, header for header.
Headers ProgramPost() {
    // The User-Agent here is a browser's, yet the unchanged post must pass: the screen cannot
    // refuse on that header, only on those a page's request adds.
    return {{"Connection", "keep-alive"},
            {"Content-Type", "multipart/form-data; boundary=--------121626142233000"},
            {"Content-Length", "122"},
            {"Host", "127.0.80.1:8080"},
            {"Accept", "text/html, */*"},
            {"Accept-Encoding", "identity"},
            {"User-Agent", "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.9.0.5) "
                           "Gecko/2008120122 Firefox/3.0.5"},
            {"Cookie", "id=1"},
            {"Cookie2", "$Version=\"1\""}};
}

// Works on its own copy and adds one header to it. As the plain ProgramPost() is expected to pass,
// a 403 for a row built here comes from the added header alone.
Headers With(Headers headers, std::string name, std::string value) {
    headers.emplace(std::move(name), std::move(value));
    return headers;
}

class OriginScreenTest : public ::testing::TestWithParam<OriginCase> {};

TEST_P(OriginScreenTest, Table) {
    // Listener address, its port, and one further name, which the NameGivenByOption row needs. The
    // screen gets a pointer to this object, so it has to outlive the call below.
    const AllowedHosts allowed("127.0.80.1", 8080, {"pdns.team.example"});
    EXPECT_EQ(ScreenOrigin(GetParam().headers, &allowed), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OriginScreenTest,
    ::testing::Values(
        OriginCase{"TheProgramsPost", ProgramPost(), 0},
        OriginCase{"HostWithoutPort", {{"Host", "127.0.80.1"}}, 0},
        OriginCase{"Localhost", {{"Host", "localhost:8080"}}, 0},
        OriginCase{"LocalhostAnyCaseWithTrailingDot", {{"Host", "LocalHost.:8080"}}, 0},
        OriginCase{"NameGivenByOption", {{"Host", "PDNS.team.example:8080"}}, 0},
        OriginCase{"NoHostAtAll", {}, 0},
        OriginCase{"CurlLike", {{"Host", "127.0.80.1:8080"}, {"User-Agent", "curl/7.88.1"}}, 0},
        // DNS rebinding: the page's own name, now pointing at 127.0.80.1.
        OriginCase{"RebindingName", {{"Host", "attacker.example:8080"}}, 403},
        OriginCase{"AnotherLoopbackAddress", {{"Host", "127.0.80.2:8080"}}, 403},
        OriginCase{"OtherPort", {{"Host", "127.0.80.1:80"}}, 403},
        OriginCase{"EmptyPort", {{"Host", "127.0.80.1:"}}, 403},
        OriginCase{"PortNotANumber", {{"Host", "localhost:80x"}}, 403},
        OriginCase{"EmptyHost", {{"Host", ""}}, 403},
        OriginCase{"TwoHosts", {{"Host", "localhost"}, {"Host", "attacker.example"}}, 403},
        OriginCase{"NameEndingInLocalhost", {{"Host", "evil-localhost:8080"}}, 403},
        OriginCase{"CrossSiteForm", With(ProgramPost(), "Origin", "http://attacker.example"), 403},
        OriginCase{"NullOrigin", With(ProgramPost(), "origin", "null"), 403},
        OriginCase{"Referer", With(ProgramPost(), "Referer", "http://attacker.example/"), 403},
        OriginCase{"SecFetchSite", With(ProgramPost(), "Sec-Fetch-Site", "cross-site"), 403},
        OriginCase{"SecFetchModeAnyCase", With(ProgramPost(), "sec-fetch-mode", "no-cors"), 403},
        OriginCase{"SecFetchDest", With(ProgramPost(), "Sec-Fetch-Dest", "document"), 403}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AllowedHosts, Ipv6ListenerTakesItsAddressInBracketsInAnyForm) {
    const AllowedHosts allowed("::1", 8080);
    // The long form has to match "::1", so addresses are compared by value, not by spelling.
    for (const char* host : {"[::1]:8080", "[::1]", "[0:0:0:0:0:0:0:1]:8080", "localhost"})
        EXPECT_TRUE(allowed.Allows(host)) << host;
    // Brackets are required around an IPv6 address, must be closed and may not hold a name; the
    // IPv4 loopback address is a different one from the listener's.
    for (const char* host : {"::1", "[::1]:80", "[::2]:8080", "[::1", "[localhost]", "127.0.0.1"})
        EXPECT_FALSE(allowed.Allows(host)) << host;
}

TEST(AllowedHosts, ListenerOnEveryAddressTakesAnyAddressButNoForeignName) {
    const AllowedHosts allowed("0.0.0.0", 8080, {"pdns.team.example"});
    // A literal address cannot be a rebound name, so any is accepted here, even an IPv6 one for an
    // IPv4 listener.
    for (const char* host : {"192.0.2.10:8080", "[2001:db8::1]:8080", "pdns.team.example"})
        EXPECT_TRUE(allowed.Allows(host)) << host;
    // Listening everywhere widens the addresses only; names are still checked against the list.
    EXPECT_FALSE(allowed.Allows("attacker.example:8080"));
}

} // namespace
} // namespace pinpost::http
