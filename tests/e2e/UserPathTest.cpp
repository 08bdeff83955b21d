// The user's path through the whole program: pinpostapp in a real X window, a target typed on
// the keyboard, Search pressed, the answers of a running pinpostd shown in the fields.

#include "UserPath.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace pinpost::e2e {
namespace {

const std::string kNotFound = "Not Found";

bool Lists(const WindowFields& fields, const std::string& name) {
    return std::count(fields.hostNames.begin(), fields.hostNames.end(), name) == 1;
}

struct LookupCase {
    const char* name;
    std::string typed;
    std::string target;
    std::string city;
    std::string country;
    std::string state;
    std::string hostName;
    // What the list starts with: the reverse zone's name for the address when it has one, else
    // the hosts file's. Null for loopback, which this machine's own hosts file names.
    const char* firstName;
};

const LookupCase kLookups[] = {
    // Loopback is in no city database.
    {"LocalhostBecomesLoopbackWhichNoDatabaseLocates", "localhost", "127.0.0.1", kNotFound,
     kNotFound, kNotFound, "localhost", nullptr},
    {"AddressGivesItsCityCountryAndState", "198.51.100.7", "198.51.100.7", "Oslo", "Norway", "Oslo",
     "oslo.test", "host7.oslo.test"},
    {"NameGivesItsAddressAndAnAccentedCity", "zurich.test", "203.0.113.9", "Zürich", "Switzerland",
     "Zurich", "zurich.test", "zurich.test"},
    // A record without a state shows Not Found for that field alone, and a country code the
    // country table lacks as the code. Its city holds markup: pinpostd writes "<" and ">" as
    // entities so no value can end its cell, and the window shows them as they are; "&" arrives
    // unchanged.
    {"MissingStateAloneIsNotFound", "203.0.113.200", "203.0.113.200", "A&B &lt;i&gt;x&lt;/i&gt;",
     "XK", kNotFound, "markup.test", "markup.test"},
    // IPv6: a name with no IPv4 address, and an address typed in its long form, which the
    // target field then shows in the canonical form the name service gave.
    {"NameWithOnlyAnIpv6AddressGivesIt", "reykjavik.test", "2001:db8:1::7", "Reykjavík", "Iceland",
     "Capital Region", "reykjavik.test", "v6.reykjavik.test"},
    {"Ipv6AddressInLongFormBecomesCanonical", "2001:DB8:2:0:0:0:0:9", "2001:db8:2::9", "Zürich",
     "Switzerland", "Zurich", "zurich6.test", "zurich6.test"},
};

// Test names and failure messages show the case by what the user typed.
void PrintTo(const LookupCase& lookup, std::ostream* out) {
    *out << '"' << lookup.typed << '"';
}

class Lookup : public UserPath, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(Lookup, WindowShowsWhatTheServicesKnow) {
    const LookupCase& expected = GetParam();
    const auto fields = Search(expected.typed);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->target, expected.target);
    EXPECT_EQ(fields->city, expected.city);
    EXPECT_EQ(fields->country, expected.country);
    EXPECT_EQ(fields->state, expected.state);
    EXPECT_TRUE(Lists(*fields, expected.hostName)) << ::testing::PrintToString(fields->hostNames);
    if (expected.firstName) {
        ASSERT_FALSE(fields->hostNames.empty());
        EXPECT_EQ(fields->hostNames.front(), expected.firstName);
    }
    EXPECT_EQ(fields->status, "");
}

// The command line runs the same lookup: for the same services it gives what the window shows.
TEST_P(Lookup, CommandLineGivesWhatTheWindowShows) {
    const auto fields = Search(GetParam().typed);
    ASSERT_TRUE(fields);
    const nlohmann::json record = CommandLineRecord(GetParam().typed);
    ASSERT_TRUE(record.is_object()) << record;
    // A fact the page lacked is null in the record, where the window shows "Not Found"; the
    // record has the page's entities decoded, where the window shows what the pattern captured.
    const auto decoded = [](std::string text) {
        for (const auto& [entity, character] :
             {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
            for (std::size_t at = 0; (at = text.find(entity, at)) != std::string::npos; ++at)
                text.replace(at, std::string_view(entity).size(), character);
        }
        return text;
    };
    const auto shown = [&record](const char* key) {
        const auto& value = record.at(key);
        return value.is_null() ? kNotFound : value.get<std::string>();
    };
    EXPECT_EQ(shown("target"), GetParam().typed);
    EXPECT_EQ(shown("address"), fields->target);
    EXPECT_EQ(shown("city"), decoded(fields->city));
    EXPECT_EQ(shown("country"), decoded(fields->country));
    EXPECT_EQ(shown("state"), decoded(fields->state));
    EXPECT_EQ(record.value("hosts", std::vector<std::string>{}), fields->hostNames);
    EXPECT_TRUE(record.at("error").is_null()) << record;
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, Lookup, ::testing::ValuesIn(kLookups),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserPath, SecondLookupReplacesEveryAnswerOfTheFirst) {
    const auto first = Search("localhost");
    ASSERT_TRUE(first);
    ASSERT_TRUE(Lists(*first, "localhost"));

    // Back into the target field, which selects its whole text, so typing replaces it.
    ASSERT_TRUE(m_window->Key("shift+Tab"));
    ASSERT_TRUE(m_window->AwaitFocus("sEdit1")) << m_window->Transcript();
    const auto second = Search("zurich.test");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->target, "203.0.113.9");
    EXPECT_EQ(second->city, "Zürich");
    EXPECT_EQ(second->country, "Switzerland");
    EXPECT_EQ(second->state, "Zurich");
    EXPECT_TRUE(Lists(*second, "zurich.test"));
    EXPECT_FALSE(std::count(second->hostNames.begin(), second->hostNames.end(), "localhost"))
        << "the first lookup's host names were kept";
}

TEST_F(UserPath, TheListShowsTheNamesSeenAtTheAddressMostRecentFirst) {
    const auto fields = Search("zurich.test");
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->target, "203.0.113.9");
    const auto& names = fields->hostNames;
    const auto at = [&names](const std::string& name) {
        return std::find(names.begin(), names.end(), name) - names.begin();
    };
    ASSERT_TRUE(Lists(*fields, "zurich.test")) << ::testing::PrintToString(names);
    ASSERT_TRUE(Lists(*fields, "newer.seen.test")) << ::testing::PrintToString(names);
    ASSERT_TRUE(Lists(*fields, "older.seen.test")) << ::testing::PrintToString(names);
    // The hosts file's name (the address has no reverse name), then what the store has seen,
    // the latest first.
    EXPECT_EQ(at("zurich.test"), 0);
    EXPECT_LT(at("zurich.test"), at("newer.seen.test"));
    EXPECT_LT(at("newer.seen.test"), at("older.seen.test"));
}

} // namespace
} // namespace pinpost::e2e
