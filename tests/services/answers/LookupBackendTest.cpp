/*
 * Checks what a lookup backend answers about names and addresses when all its data is known
 * beforehand. The fixture writes a hosts file, builds a backend over it and the IPv4 and IPv6 test
 * databases, and the tests then ask for addresses, host names, locations and AS facts in many
 * spellings. Tests outside the fixture build a backend of their own, with a database left out or
 * with a passive-DNS store added. Unknown or malformed input is expected to give empty facts, no
 * names or no address rather than an error.
 */
#include "LookupBackend.h"

#include "GeoDatabase.h"
#include "TestFolder.h"
#include "TestGeoDatabase.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace pinpost::answers {
namespace {

using testsupport::TestGeoDatabasePath;
using testsupport::TestGeoFamily;
using Names = std::vector<std::string>;

// A backend over both test databases and a hosts file of its own, without a resolver, so that
// every answer comes from the test's data.
class LookupBackendWithHosts : public ::testing::Test {
protected:
    // First: made before and removed after all that uses it.
    testsupport::TestFolder m_folder{"pinpost-backend"};

    // The temporary stream is destroyed at the end of its statement, so the hosts file is flushed
    // and closed before the backend gets its path. The last line repeats the address of the line
    // before in its long form, and its name in capitals, to test that both spellings count as one.
    void SetUp() override {
        m_hosts = m_folder.Path("hosts");
        // The IPv6 line of dual.test comes first: its IPv4 address wins all the same.
        std::ofstream(m_hosts) << "2001:db8:2::9 dual.test\n"
                                  "198.51.100.7 oslo.test dual.test\n"
                                  "2001:db8:1::7 reykjavik.test\n"
                                  "2001:db8:1:0:0:0:0:7 REYKJAVIK.test island.test\n";
        m_backend = std::make_unique<LookupBackend>(
            std::make_shared<const GeoDatabase>(TestGeoDatabasePath()),
            std::make_shared<const GeoDatabase>(TestGeoDatabasePath(TestGeoFamily::Ipv6)),
            CountryNames({{"IS", "Iceland"}, {"CH", "Switzerland"}, {"NO", "Norway"}}), m_hosts,
            Resolver::None());
    }

    // Turns "no answer" into the text "(none)", which is no address, so that the case tables can
    // hold plain strings for both outcomes.
    std::string AddressOf(const char* target) const {
        return m_backend->AddressOf(target).value_or("(none)");
    }

    std::string m_hosts;
    std::unique_ptr<LookupBackend> m_backend;
};

// Blanks around an address are dropped, and IPv6 text comes back shortened and in lower case:
// 2001:0db8:0001:0000:0000:0000:0000:0007 gives 2001:db8:1::7. An IPv4-mapped address stays IPv6
// and is not cut down to its IPv4 part. Brackets and a zone such as %eth0 make the text no
// address, and as no host has such a name either, there is no answer.
TEST_F(LookupBackendWithHosts, AddressOfGivesIpv4FirstAndIpv6InItsCanonicalForm) {
    const std::pair<const char*, const char*> cases[] = {
        {"203.0.113.9", "203.0.113.9"},
        {" 203.0.113.9\t", "203.0.113.9"},
        {"2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
        {"2001:0db8:0001:0000:0000:0000:0000:0007", "2001:db8:1::7"},
        {" ::1 ", "::1"},
        {"::FFFF:198.51.100.7", "::ffff:198.51.100.7"},
        {"oslo.test", "198.51.100.7"},
        {"reykjavik.test", "2001:db8:1::7"},
        {"island.test", "2001:db8:1::7"},
        {"dual.test", "198.51.100.7"},
        {"[2001:db8::1]", "(none)"},
        {"2001:db8::1%eth0", "(none)"},
        {"nowhere.test", "(none)"},
        {"", "(none)"},
    };
    for (const auto& [target, address] : cases) {
        SCOPED_TRACE(target);
        EXPECT_EQ(AddressOf(target), address);
    }
}

// The three spellings denote one address, so the database must be searched by the address's value
// and not by its text.
TEST_F(LookupBackendWithHosts, LocatesIpv6AddressesInAnyTextForm) {
    for (const char* written : {"2001:db8:1::7", "2001:DB8:1:0::7", "2001:db8:1:0:0:0:0:7"}) {
        SCOPED_TRACE(written);
        const auto facts = m_backend->LocationOf(written);
        EXPECT_EQ(facts.city, "Reykjavík");
        EXPECT_EQ(facts.country, "Iceland");
        EXPECT_EQ(facts.state, "Capital Region");
    }
    EXPECT_EQ(m_backend->LocationOf("2001:db8:2::1").country, "Switzerland");
    EXPECT_EQ(m_backend->LocationOf("198.51.100.7").city, "Oslo");
    for (const char* nothing : {"2001:db8:3::1", "::1", "::ffff:198.51.100.7", "[2001:db8:1::7]"}) {
        SCOPED_TRACE(nothing);
        const auto facts = m_backend->LocationOf(nothing);
        // The joined text is empty only if all three facts are, so one comparison covers them.
        EXPECT_EQ(facts.city + facts.country + facts.state, "");
    }
}

TEST_F(LookupBackendWithHosts, HostNamesOfIpv6AddressesInAnyTextForm) {
    // The hosts file names this address on two lines, in two spellings. The names are joined in
    // file order, and REYKJAVIK.test adds nothing because it differs from reykjavik.test only in
    // case.
    const Names island{"reykjavik.test", "island.test"};
    for (const char* written : {"2001:db8:1::7", "2001:DB8:1::0007", "2001:db8:1:0:0:0:0:7"}) {
        SCOPED_TRACE(written);
        EXPECT_EQ(m_backend->HostNamesOf(written).names, island);
    }
    EXPECT_EQ(m_backend->HostNamesOf("2001:db8:2::9").names, Names{"dual.test"});
    EXPECT_EQ(m_backend->HostNamesOf("198.51.100.7").names, (Names{"oslo.test", "dual.test"}));
    // In turn: an address no line holds, a name where an address is wanted, a prefix length after
    // an address, and empty text. Each gives an empty list.
    for (const char* nothing : {"2001:db8:1::8", "reykjavik.test", "2001:db8:1::7/64", ""}) {
        SCOPED_TRACE(nothing);
        EXPECT_EQ(m_backend->HostNamesOf(nothing).names, Names{});
    }
}

// A backend that kept what it read first would fail here: the query before the change makes it
// read the old file, and the same object must then answer from the new one.
TEST_F(LookupBackendWithHosts, AnswersFollowTheHostsFileAsItChanges) {
    EXPECT_EQ(AddressOf("oslo.test"), "198.51.100.7");
    // The new file is written in full beside the old one and then renamed over it, so the path
    // never leads to a half-written file.
    const std::string next = m_folder.Path("hosts.new");
    std::ofstream(next) << "203.0.113.9 oslo.test moved.test\n";
    std::filesystem::rename(next, m_hosts);
    EXPECT_EQ(AddressOf("oslo.test"), "203.0.113.9");
    EXPECT_EQ(m_backend->HostNamesOf("203.0.113.9").names, (Names{"oslo.test", "moved.test"}));
    // The old address loses its names, so the new content replaces the old and is not merged into
    // it.
    EXPECT_EQ(m_backend->HostNamesOf("198.51.100.7").names, Names{});
}

TEST_F(LookupBackendWithHosts, AsFactsWithTheCityOrWithoutOne) {
    // Puts number, organisation and city into one line. With no AS facts the two empty strings
    // leave their separators behind, hence the two blanks before the slash in "  / Oslo".
    const auto as = [&](const char* address) {
        const auto facts = m_backend->LocationOf(address);
        return facts.asNumber + " " + facts.asOrganisation + " / " + facts.city;
    };
    // No table: no AS facts.
    EXPECT_EQ(as("198.51.100.7"), "  / Oslo");
    // The rows are added and Finish is called before the backend gets the table. The quoted field
    // keeps its comma as part of the organisation's name, and the IPv6 range sits in the same
    // table as the IPv4 ones.
    auto table = std::make_shared<AsnTable>();
    table->AddCsv("198.51.100.0,198.51.100.255,2119,Telenor Norge AS\n"
                  "127.0.0.0,127.255.255.255,64496,\"Loopback, Example\"\n"
                  "2001:db8:1::,2001:db8:1:ffff:ffff:ffff:ffff:ffff,64497,Six\n");
    table->Finish();
    m_backend->ReplaceAsnTable(table);
    const std::pair<const char*, const char*> cases[] = {
        {"198.51.100.7", "AS2119 Telenor Norge AS / Oslo"},
        {"127.0.0.1", "AS64496 Loopback, Example / "}, // in no city database
        {"2001:db8:1::7", "AS64497 Six / Reykjavík"},
        {"2001:DB8:1:0::7", "AS64497 Six / Reykjavík"},
        {"203.0.113.9", "  / Zürich"},
        {"::ffff:127.0.0.1", "  / "},
        {"not an address", "  / "},
    };
    for (const auto& [address, expected] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ(as(address), expected);
    }
    // A null table takes the AS facts away again, and the city is still found.
    m_backend->ReplaceAsnTable(nullptr);
    EXPECT_EQ(as("198.51.100.7"), "  / Oslo");
}

// The missing IPv6 database must not disturb IPv4 lookups, which the last line confirms.
TEST(LookupBackend, WithoutTheIpv6DatabaseEveryIpv6AddressIsUnknown) {
    const LookupBackend backend(std::make_shared<const GeoDatabase>(TestGeoDatabasePath()), nullptr,
                                CountryNames(), "/nonexistent", Resolver::None());
    const auto facts = backend.LocationOf("2001:db8:1::7");
    EXPECT_EQ(facts.city + facts.country + facts.state, "");
    EXPECT_EQ(backend.LocationOf("198.51.100.7").city, "Oslo");
}

TEST(LookupBackend, LocationShowsTheCountryName) {
    auto db = std::make_shared<const GeoDatabase>(TestGeoDatabasePath());
    const LookupBackend backend(db, nullptr,
                                CountryNames({{"NO", "Norway"}, {"CH", "Switzerland"}}),
                                "/nonexistent", Resolver(std::chrono::milliseconds(100)));
    const auto oslo = backend.LocationOf("198.51.100.7");
    EXPECT_EQ(oslo.city, "Oslo");
    EXPECT_EQ(oslo.country, "Norway");
    EXPECT_EQ(oslo.state, "Oslo");
    // XK is not among the two country names given, so the code itself stands in for the name.
    const auto unnamed = backend.LocationOf("203.0.113.200");
    EXPECT_EQ(unnamed.country, "XK");
    EXPECT_EQ(unnamed.state, "");
    for (const char* nothing : {"127.0.0.1", "", "198.51.100.7 ", "::1", "198.51.100"}) {
        SCOPED_TRACE(nothing);
        const auto facts = backend.LocationOf(nothing);
        EXPECT_EQ(facts.city + facts.country + facts.state, "");
    }
}

TEST(LookupBackend, WithoutDatabaseEveryAddressIsUnknown) {
    const LookupBackend backend(nullptr, nullptr, CountryNames(), "/nonexistent",
                                Resolver(std::chrono::milliseconds(100)));
    const auto facts = backend.LocationOf("198.51.100.7");
    EXPECT_EQ(facts.city + facts.country + facts.state, "");
}

// The listing reads at most one name past what it lists: an address with a million names costs
// what one with a thousand does, and the page says "more" rather than how many.
TEST(HostNamesListing, SaysWhetherMoreAreKnownWithoutCountingThem) {
    // Declared first, so the folder is destroyed last, after the store and the backend that use
    // files in it.
    testsupport::TestFolder folder("pinpost-listing-test");
    const std::string hosts = folder.Path("hosts");
    std::ofstream(hosts) << "192.0.2.1 h0.test\n";
    std::shared_ptr<store::PassiveDnsStore> store =
        store::PassiveDnsStore::Open(folder.Path("pdns.sqlite"));
    std::vector<store::Sighting> seen;
    for (int i = 0; i < 1001; ++i) // h0.test is also in the hosts file
        seen.push_back({"192.0.2.1", "h" + std::to_string(i) + ".test", 1000 + i});
    // These 999 names stay below the 1,000 a listing holds, so all are listed and more is false.
    for (int i = 0; i < 999; ++i)
        seen.push_back({"192.0.2.2", "h" + std::to_string(i) + ".test", 1000 + i});
    store->Import(seen);
    const LookupBackend backend(nullptr, nullptr, CountryNames(), hosts, Resolver::None(), store,
                                false);
    // 1,001 stored, one of them listed from the hosts file already: exactly 1,001 in all.
    const HostNames at1 = backend.HostNamesOf("192.0.2.1");
    EXPECT_EQ(at1.names.size(), 1000u);
    EXPECT_TRUE(at1.more);
    const HostNames at2 = backend.HostNamesOf("192.0.2.2");
    EXPECT_EQ(at2.names.size(), 999u);
    EXPECT_FALSE(at2.more);
    seen.clear();
    // Adds h1001 and h1002, which makes 1,003 names at the address; more must stay true when the
    // total is further past the limit.
    for (int i = 1001; i < 1003; ++i)
        seen.push_back({"192.0.2.1", "h" + std::to_string(i) + ".test", 1000 + i});
    store->Import(seen);
    EXPECT_TRUE(backend.HostNamesOf("192.0.2.1").more);
}

} // namespace
} // namespace pinpost::answers
