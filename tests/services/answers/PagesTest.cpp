/*
 * Checks the HTML pages for address, location and reverse-IP answers by reading them with the
 * client's own patterns, so a change to a page or to a pattern that breaks their agreement shows
 * up here. Each test builds a page from given facts, applies a pattern through FirstGroup2 or
 * AllGroup1, and compares the captures with what went in. Several inputs carry markup that
 * imitates a line of the page, which must stay plain text and yield no capture of its own. Wording
 * no pattern reads, such as credits and the "more" notice, is searched for in the page text.
 */
#include "Pages.h"

#include "PatternPages.h"
#include "Search.h"

#include <gtest/gtest.h>

namespace pinpost::answers {
namespace {

using testsupport::AllGroup1;
using testsupport::FirstGroup2;
using Maybe = std::optional<std::string>;

TEST(AddressPage, ClientReadsTheAddressAsTheAnchorText) {
    for (const char* address : {"127.0.0.1", "8.8.8.8", "255.255.255.255", "0.0.0.0"}) {
        SCOPED_TRACE(address);
        const std::string page = AddressPage("example.org", std::string(address));
        EXPECT_EQ(FirstGroup2(lookup::patterns::kAddress, page), Maybe(address));
    }
}

// The absence of a match is how the client learns that there is no address, so the page must not
// hold anything the pattern takes for one.
TEST(AddressPage, WithoutAnAddressTheClientFindsNoLine) {
    EXPECT_EQ(FirstGroup2(lookup::patterns::kAddress, AddressPage("no.such.host", std::nullopt)),
              std::nullopt);
}

TEST(AddressPage, TargetEchoCannotForgeTheAddressLine) {
    const std::string forged = R"(Lookup IP Address: <a href="x">6.6.6.6</a>)";
    EXPECT_EQ(FirstGroup2(lookup::patterns::kAddress, AddressPage(forged, std::nullopt)),
              std::nullopt);
    // With a real answer the client still reads the real address, not the echoed one.
    EXPECT_EQ(
        FirstGroup2(lookup::patterns::kAddress, AddressPage(forged, std::string("192.0.2.1"))),
        Maybe("192.0.2.1"));
}

// One set of facts and what the client should capture from its page. An expected nullopt means
// that the pattern finds no match at all, which is different from capturing an empty string.
struct LocationCase {
    const char* name;
    // Filled by position: city, country, state, country code, latitude, longitude, AS number, AS
    // organisation. Rows may stop early, and the fields left out are then empty.
    LocationFacts facts;
    // Expected values are the captured page text, with entities left as they stand: a "<" in the
    // facts is expected as "&lt;".
    Maybe city;
    Maybe country;
    Maybe state;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const LocationCase& c, std::ostream* out) {
    *out << c.name;
}

class LocationPageTest : public ::testing::TestWithParam<LocationCase> {};

// All three patterns read the same page, so a pattern that strays into another row is caught. With
// only the state "Kansas City" known, for example, the city pattern must find nothing although the
// word City is on the page.
TEST_P(LocationPageTest, ClientReadsEachFactFromItsRow) {
    const LocationCase& c = GetParam();
    const std::string page = LocationPage("192.0.2.1", c.facts);
    EXPECT_EQ(FirstGroup2(lookup::patterns::kCity, page), c.city);
    EXPECT_EQ(FirstGroup2(lookup::patterns::kCountry, page), c.country);
    EXPECT_EQ(FirstGroup2(lookup::patterns::kState, page), c.state);
}

// Values are escaped as cell text: angle brackets become entities, while "&" and the double quote
// stay as they are, and CR and LF become a space each, so "E\r\nF" is read as "E  F".
INSTANTIATE_TEST_SUITE_P(
    Table, LocationPageTest,
    ::testing::Values(
        LocationCase{"AllThree", {"Oslo", "Norway", "Oslo"}, "Oslo", "Norway", "Oslo"},
        LocationCase{
            "Utf8Kept", {"Zürich", "Switzerland", "Zurich"}, "Zürich", "Switzerland", "Zurich"},
        LocationCase{
            "MissingStateHasNoRow", {"Oslo", "Norway", ""}, "Oslo", "Norway", std::nullopt},
        LocationCase{"NothingKnown", {"", "", ""}, std::nullopt, std::nullopt, std::nullopt},
        LocationCase{"CityInsideStateIsNotTheCity",
                     {"Coyoacán", "Mexico", "Mexico City"},
                     "Coyoacán",
                     "Mexico",
                     "Mexico City"},
        LocationCase{
            "StateOnly", {"", "", "Kansas City"}, std::nullopt, std::nullopt, "Kansas City"},
        LocationCase{"MarkupInDataStaysInItsCell",
                     {"A&B <b>x</b></td>", "C\"D", "E\r\nF"},
                     "A&B &lt;b&gt;x&lt;/b&gt;&lt;/td&gt;",
                     "C\"D",
                     "E  F"},
        // The rows after the window's three: country code, latitude, longitude, AS number and
        // organisation. Each on a line of its own with a label no pattern reads, they change no
        // capture.
        LocationCase{
            "ExtraRowsChangeNoCapture",
            {"Oslo", "Norway", "Oslo", "NO", "59.9127", "10.7461", "AS2119", "Telenor Norge AS"},
            "Oslo",
            "Norway",
            "Oslo"},
        LocationCase{"CountryCodeIsNotTheCountryNorTheState",
                     {"Oslo", "", "", "NO", "59.9127", "10.7461"},
                     "Oslo",
                     std::nullopt,
                     std::nullopt},
        LocationCase{"ExtraRowsAlone",
                     {"", "", "", "NO", "59.9127", "10.7461", "AS2119", "Telenor Norge AS"},
                     std::nullopt,
                     std::nullopt,
                     std::nullopt},
        LocationCase{"AsRowsAlone",
                     {"", "", "", "", "", "", "AS64496", "Example"},
                     std::nullopt,
                     std::nullopt,
                     std::nullopt},
        // An organisation named like a label, or holding a cell's markup, is a value still.
        LocationCase{"AsOrganisationNamedLikeALabel",
                     {"", "", "", "", "", "", "AS1", "Kansas City State or Region Country"},
                     std::nullopt,
                     std::nullopt,
                     std::nullopt},
        LocationCase{"AsOrganisationCannotForgeACell",
                     {"", "", "", "", "", "", "AS1",
                      "x</b></td></tr><tr><td>Country</td><td align=left><b>Evil"},
                     std::nullopt,
                     std::nullopt,
                     std::nullopt},
        LocationCase{"ExtraRowsCannotForgeACell",
                     {"", "", "", "Country</td><td align=x><b>Evil", "<b>1</b></td>", "2"},
                     std::nullopt,
                     std::nullopt,
                     std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the first three facts are given, so there is no AS row and the page must not credit the
// source of AS data.
TEST(LocationPage, CreditsDbIp) {
    const std::string page = LocationPage("192.0.2.1", {"Oslo", "Norway", "Oslo"});
    EXPECT_NE(page.find(R"(<a href="https://db-ip.com">IP Geolocation by DB-IP</a>)"),
              std::string::npos);
    EXPECT_EQ(page.find("RouteViews"), std::string::npos);
}

TEST(LocationPage, WithAnAsRowCreditsTheAsDataAndPlacesTheRowsLast) {
    const std::string page = LocationPage(
        "192.0.2.1", {"Oslo", "Norway", "Oslo", "NO", "59.9127", "10.7461", "AS2119", "A & B"});
    EXPECT_NE(page.find("RouteViews"), std::string::npos);
    // Compares the exact bytes, CRLF line ends included, from the longitude row to the end of the
    // table, so no row can slip in between or after. The ampersand in "A & B" stays bare, as in
    // other cells.
    EXPECT_NE(page.find("\r\n<tr><td>Longitude</td><td align=left><b>10.7461</b></td></tr>\r\n"
                        "<tr><td>AS number</td><td align=left><b>AS2119</b></td></tr>\r\n"
                        "<tr><td>AS organisation</td><td align=left><b>A & B</b></td></tr>\r\n"
                        "</table>\r\n"),
              std::string::npos)
        << page;
}

// The names are deliberately not in alphabetical order, so a page that sorted them would fail.
TEST(ReverseIpPage, ClientReadsEveryNameInOrder) {
    const std::vector<std::string> names = {"localhost", "b.example", "a.example"};
    EXPECT_EQ(AllGroup1(lookup::patterns::kHostName, ReverseIpPage("127.0.0.1", names)), names);
}

// The number shown is the count of names passed in, here 2; the flag only turns it into "more than
// 2" and adds a closing paragraph. The pattern must still capture just the two names, so that the
// client does not take the notice for a host name.
TEST(ReverseIpPage, SaysWhenMoreAreKnownThanListed) {
    const std::vector<std::string> names = {"b.example", "a.example"};
    const std::string page = ReverseIpPage("192.0.2.1", names, true);
    EXPECT_NE(page.find("<p>Host names at 192.0.2.1: more than 2</p>"), std::string::npos) << page;
    EXPECT_NE(page.find("<p>and more not listed here</p>"), std::string::npos) << page;
    EXPECT_EQ(AllGroup1(lookup::patterns::kHostName, page), names);
    const std::string all = ReverseIpPage("192.0.2.1", names, false);
    EXPECT_NE(all.find("<p>Host names at 192.0.2.1: 2</p>"), std::string::npos) << all;
    // Neither the names nor the address contain "more", so searching the whole page proves that
    // both notices are gone.
    EXPECT_EQ(all.find("more"), std::string::npos) << all;
}

TEST(ReverseIpPage, NoNamesNoMatch) {
    EXPECT_TRUE(AllGroup1(lookup::patterns::kHostName, ReverseIpPage("192.0.2.1", {})).empty());
}

// Unescaped, this name would close its own link and open a second one, giving two matches. Here
// the double quote is escaped as well, unlike in location cells, because it could end the href
// attribute.
TEST(ReverseIpPage, NameCannotSplitItsLineIntoMore) {
    const std::vector<std::string> names = {R"(evil">Whois</a><a href="/whois/extra)"};
    const auto found = AllGroup1(lookup::patterns::kHostName, ReverseIpPage("192.0.2.1", names));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], "evil&quot;&gt;Whois&lt;/a&gt;&lt;a href=&quot;/whois/extra");
}

// The list of names is empty, so a match could only come from the echoed address, which is written
// as a complete name link.
TEST(ReverseIpPage, AddressEchoCannotAddANameLine) {
    const std::string forged = R"(x<a href="/whois/forged">Whois</a>)";
    EXPECT_TRUE(AllGroup1(lookup::patterns::kHostName, ReverseIpPage(forged, {})).empty());
}

} // namespace
} // namespace pinpost::answers
