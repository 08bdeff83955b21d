#include "PatternMatcher.h"

#include "PatternPages.h"
#include "Search.h"
#include "TestFolder.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace pinpost::lookup {
namespace {

using testsupport::AllGroup1;
using testsupport::CityRow;
using testsupport::CountryRow;
using testsupport::FirstGroup2;
using testsupport::HostLink;
using testsupport::StateRow;

// The host names of a page: group 1 of every match (the pattern has one group).
std::vector<std::string> AllHostNames(const std::string& page) {
    return AllGroup1(patterns::kHostName, page);
}

// Every character the "any" newline convention ends a line with, in UTF-8.
const std::vector<std::pair<std::string, std::string>>& NewlineCharacters() {
    static const std::vector<std::pair<std::string, std::string>> newlines = {
        {"CR", "\r"},   {"LF", "\n"},        {"CRLF", "\r\n"},       {"VT", "\x0b"},
        {"FF", "\x0c"}, {"NEL", "\xc2\x85"}, {"LS", "\xe2\x80\xa8"}, {"PS", "\xe2\x80\xa9"},
    };
    return newlines;
}

// Small pages the five patterns are run over, each with a name for failure messages.
struct PageFixture {
    std::string name;
    std::string page;
};

std::vector<PageFixture> PageFixtures() {
    std::vector<PageFixture> pages = {
        {"address line", "<html>\n<b>Lookup IP Address: <a href=\"/lookups/iplocation.asp?"
                         "ipaddress=192.0.2.7\">192.0.2.7</a></b><br>\n</html>\n"},
        {"address with two anchors on its line",
         "Lookup IP Address: <a href=\"/x\">192.0.2.7</a> <a href=\"/y\">more</a>\n"},
        {"rows on their own lines", "<table>\n" + CityRow("Oslo") + "\n" + CountryRow("Norway") +
                                        "\n" + StateRow("Oslo") + "\n</table>\n"},
        {"city and country on one line", CityRow("Oslo") + CountryRow("Norway") + "\n"},
        {"city row split across lines",
         "<tr><td>City</td><td align=left>\n<b>Oslo</b></td></tr>\n" + CountryRow("Norway")},
        {"text outside ASCII", CityRow("Z\xc3\xbcrich") + "\n" +
                                   CountryRow("S\xc3\xa3o Tom\xc3\xa9") + "\n" +
                                   StateRow("\xe6\x9d\xb1\xe4\xba\xac\xe9\x83\xbd") + "\n"},
        {"three host links on three lines", HostLink("a.example") + "\n" + HostLink("b.example") +
                                                "\n" + HostLink("a.example") + "\n"},
        {"two host links on one line", HostLink("one.example") + " " + HostLink("two.example")},
        {"no host links", "<html><a href=\"/whois/\">Who is</a></html>"},
        {"empty page", ""},
        // Well-formed text, though no character is assigned there.
        {"noncharacters", CityRow("\xf4\x8f\xbf\xbf") + "\n" + StateRow("\xef\xbf\xbe") + "\n" +
                              HostLink("\xef\xb7\x90")},
    };
    // A newline between two rows must stop the greedy groups: without it the city pattern would
    // capture the country's value.
    for (const auto& [name, newline] : NewlineCharacters())
        pages.push_back(
            {"rows separated by " + name, CityRow("Oslo") + newline + CountryRow("Norway")});
    return pages;
}

TEST(PatternMatcherTest, LocationCellsAreCapturedAsTheGreedyGroupsGive) {
    struct Case {
        const char* name;
        std::string page;
        const char* pattern;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"city alone on its line", "x\n" + CityRow("Oslo") + "\ny", patterns::kCity, "Oslo"},
        // Greedy groups run to the last bold cell of the line.
        {"city then country on one line", CityRow("Oslo") + CountryRow("Norway"), patterns::kCity,
         "Norway"},
        {"country after city on one line", CityRow("Oslo") + CountryRow("Norway"),
         patterns::kCountry, "Norway"},
        {"city and country on two lines", CityRow("Oslo") + "\n" + CountryRow("Norway"),
         patterns::kCity, "Oslo"},
        {"row split across lines", "City</td><td align=left>\n<b>Oslo</b></td>", patterns::kCity,
         std::nullopt},
        {"accented text", CityRow("Z\xc3\xbcrich"), patterns::kCity, "Z\xc3\xbcrich"},
        {"ideographs", CityRow("\xe6\x9d\xb1\xe4\xba\xac"), patterns::kCity,
         "\xe6\x9d\xb1\xe4\xba\xac"},
        {"match is case-sensitive", "city</td><td align=left><b>Oslo</b></td>", patterns::kCity,
         std::nullopt},
        {"address anchor", "Lookup IP Address: <a href=\"/q?ip=192.0.2.7\">192.0.2.7</a>\n",
         patterns::kAddress, "192.0.2.7"},
        {"empty cell is captured as empty", "City</td><td align=l><b></b></td>", patterns::kCity,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirstGroup2(c.pattern, c.page), c.expected);
    }
}

TEST(PatternMatcherTest, EveryNewlineOfTheAnyConventionStopsACapture) {
    for (const auto& [name, newline] : NewlineCharacters()) {
        SCOPED_TRACE(name);
        const std::string page = CityRow("Oslo") + newline + CountryRow("Norway");
        EXPECT_EQ(FirstGroup2(patterns::kCity, page), "Oslo");
        EXPECT_EQ(FirstGroup2(patterns::kCountry, page), "Norway");
    }
}

TEST(PatternMatcherTest, HostNamesComeOnePerMatchInPageOrder) {
    EXPECT_EQ(AllHostNames(HostLink("one.example") + " x " + HostLink("two.example")),
              (std::vector<std::string>{"one.example", "two.example"}));
    EXPECT_EQ(AllHostNames(HostLink("a") + "\n" + HostLink("b") + "\n" + HostLink("a")),
              (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_TRUE(AllHostNames("<html>whois/x\">who</html>").empty());
    // The lazy group stops at the nearest quote-bracket-Whois, and a group cannot cross a line.
    EXPECT_EQ(AllHostNames("whois/a\">Whois\">Whois"), std::vector<std::string>{"a"});
    // The next search starts where the last match ended, so matches never overlap.
    EXPECT_EQ(AllHostNames("whois/whois/a\">Whois\">Whois"), std::vector<std::string>{"whois/a"});
    EXPECT_TRUE(AllHostNames("whois/a\n\">Whois").empty());
}

TEST(PatternMatcherTest, GroupCountAndOutOfRangeGroups) {
    PatternMatcher matcher;
    matcher.SetRegEx(patterns::kCity);
    matcher.SetSubject(CityRow("Oslo"));
    EXPECT_EQ(matcher.SubExpressionCount(), 0);
    ASSERT_TRUE(matcher.Match());
    EXPECT_EQ(matcher.SubExpressionCount(), 2);
    EXPECT_EQ(matcher.SubExpression(0), "City</td><td align=left><b>Oslo</b></td>");
    EXPECT_EQ(matcher.SubExpression(3), "");
    EXPECT_EQ(matcher.SubExpression(-1), "");

    matcher.SetRegEx(patterns::kHostName);
    matcher.SetSubject(HostLink("h"));
    ASSERT_TRUE(matcher.MatchAgain());
    EXPECT_EQ(matcher.SubExpressionCount(), 1);
    EXPECT_FALSE(matcher.MatchAgain());
    EXPECT_EQ(matcher.SubExpressionCount(), 0) << "a failed match records nothing";
    EXPECT_FALSE(matcher.MatchAgain());
}

TEST(PatternMatcherTest, SettingTheSubjectRestartsTheSearch) {
    PatternMatcher matcher;
    matcher.SetRegEx(patterns::kHostName);
    const std::string page = HostLink("a") + HostLink("b");
    matcher.SetSubject(page);
    ASSERT_TRUE(matcher.MatchAgain());
    ASSERT_TRUE(matcher.MatchAgain());
    EXPECT_EQ(matcher.SubExpression(1), "b");
    matcher.SetSubject(page);
    ASSERT_TRUE(matcher.MatchAgain());
    EXPECT_EQ(matcher.SubExpression(1), "a");
    // Match always starts over; MatchAgain goes on after it.
    ASSERT_TRUE(matcher.MatchAgain());
    ASSERT_FALSE(matcher.MatchAgain());
    ASSERT_TRUE(matcher.Match());
    EXPECT_EQ(matcher.SubExpression(1), "a");
    ASSERT_TRUE(matcher.MatchAgain());
    EXPECT_EQ(matcher.SubExpression(1), "b");
    matcher.SetSubject(page);
    ASSERT_TRUE(matcher.Match());
    ASSERT_TRUE(matcher.MatchAgain());
    EXPECT_EQ(matcher.SubExpression(1), "b") << "Match moves the search start past its match";
}

TEST(PatternMatcherTest, AFailedMatchAgainKeepsTheSearchStartForTheNextPattern) {
    // Only a new subject moves the search start back; a failed MatchAgain leaves it after the
    // last match found, and a new pattern searches on from there.
    PatternMatcher matcher;
    matcher.SetSubject(CityRow("Oslo") + HostLink("a") + "\n" + CityRow("Bergen"));
    matcher.SetRegEx(patterns::kHostName);
    ASSERT_TRUE(matcher.MatchAgain());
    ASSERT_FALSE(matcher.MatchAgain());
    matcher.SetRegEx(patterns::kCity);
    ASSERT_TRUE(matcher.MatchAgain());
    EXPECT_EQ(matcher.SubExpression(2), "Bergen");
    EXPECT_FALSE(matcher.MatchAgain());
}

TEST(PatternMatcherTest, ChangingThePatternKeepsTheSubject) {
    PatternMatcher matcher;
    const std::string page = CityRow("Oslo") + "\n" + CountryRow("Norway");
    matcher.SetSubject(page);
    matcher.SetRegEx(patterns::kCity);
    ASSERT_TRUE(matcher.Match());
    EXPECT_EQ(matcher.SubExpression(2), "Oslo");
    matcher.SetRegEx(patterns::kCountry);
    ASSERT_TRUE(matcher.Match());
    EXPECT_EQ(matcher.SubExpression(2), "Norway");
}

// Patterns set again after others (more of them than stay compiled) match as themselves.
TEST(PatternMatcherTest, EachPatternSetAgainMatchesAsItself) {
    PatternMatcher matcher;
    matcher.SetSubject("k0=v0 k1=v1 k2=v2 k3=v3 k4=v4 k5=v5 k6=v6 k7=v7 k8=v8 k9=v9 k10=v10");
    for (int round = 0; round < 3; ++round)
        for (const int key : {0, 1, 2, 10, 3, 4, 5, 6, 7, 8, 9, 1, 10, 0}) {
            matcher.SetRegEx("(k" + std::to_string(key) + ")=(v\\d+)");
            ASSERT_TRUE(matcher.Match()) << key;
            EXPECT_EQ(matcher.SubExpression(2), "v" + std::to_string(key)) << "round " << round;
        }
}

TEST(PatternMatcherTest, SubjectThatIsNotUtf8IsNoMatchNotACrash) {
    // The engine refuses a subject that is not UTF-8; that counts as no match. Each bad sequence
    // is tried at several offsets, so that it falls inside and across the ASCII fast path.
    const char* badSequences[] = {
        "\xff",                 // never valid
        "\x80",                 // continuation without a lead byte
        "\xc0\xaf",             // overlong "/"
        "\xe0\x80\xaf",         // overlong "/"
        "\xed\xa0\x80",         // a UTF-16 surrogate
        "\xf4\x90\x80\x80",     // above U+10FFFF
        "\xf8\x88\x80\x80\x80", // five-byte form
        "\xe6\x9d",             // cut short
    };
    for (const char* bad : badSequences) {
        for (std::size_t pad = 0; pad < 9; ++pad) {
            SCOPED_TRACE(::testing::PrintToString(std::string(bad)) + " after " +
                         std::to_string(pad));
            EXPECT_EQ(FirstGroup2(patterns::kCity, std::string(pad, 'x') + CityRow(bad)),
                      std::nullopt);
            EXPECT_EQ(FirstGroup2(patterns::kCity, CityRow("Oslo") + std::string(pad, 'x') + bad),
                      std::nullopt);
        }
    }
    // The largest code point and a four-byte one are valid text.
    EXPECT_EQ(FirstGroup2(patterns::kCity, CityRow("\xf4\x8f\xbf\xbf\xf0\x9f\x8c\x8d")),
              "\xf4\x8f\xbf\xbf\xf0\x9f\x8c\x8d");
}

// Runs the reference script over one page and returns its captures, or nullopt for no match.
std::optional<std::vector<std::string>> PerlCaptures(const char* mode, const char* pattern,
                                                     const std::string& page) {
    const testsupport::TestFolder folder("pinpost-page");
    const std::string file = folder.Path("page.html");
    std::ofstream(file, std::ios::binary) << page;
    const std::string command = std::string("perl '") + PINPOST_PERL_CAPTURES + "' " + mode + " '" +
                                pattern + "' '" + file + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string output;
    char buffer[4096];
    std::size_t n;
    while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        output.append(buffer, n);
    const int status = pipe ? ::pclose(pipe.release()) : -1;
    EXPECT_EQ(status, 0) << command;
    if (output == "none\n")
        return std::nullopt;
    std::vector<std::string> captures;
    std::size_t start = 0;
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string bytes;
        for (std::size_t i = start; i + 1 < end; i += 2)
            bytes.push_back(static_cast<char>(std::stoi(output.substr(i, 2), nullptr, 16)));
        captures.push_back(bytes);
    }
    return captures;
}

TEST(PatternMatcherTest, CapturesAgreeWithPerlOnEveryFixture) {
    const char* firstMatchPatterns[] = {patterns::kAddress, patterns::kCity, patterns::kCountry,
                                        patterns::kState};
    for (const auto& fixture : PageFixtures()) {
        SCOPED_TRACE(fixture.name);
        for (const char* pattern : firstMatchPatterns) {
            SCOPED_TRACE(pattern);
            const auto ours = FirstGroup2(pattern, fixture.page);
            const auto perl = PerlCaptures("first", pattern, fixture.page);
            EXPECT_EQ(ours.has_value(), perl.has_value());
            if (!ours || !perl)
                continue;
            EXPECT_EQ(std::vector<std::string>{*ours}, *perl);
        }
        const auto ours = AllHostNames(fixture.page);
        const auto perl = PerlCaptures("all", patterns::kHostName, fixture.page);
        EXPECT_EQ(ours, perl.value_or(std::vector<std::string>{}));
    }
}

} // namespace
} // namespace pinpost::lookup
