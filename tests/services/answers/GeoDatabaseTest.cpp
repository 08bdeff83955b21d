/*
 * Looks addresses up in two test databases, one for each family, and tries to open files that must
 * be refused. An address without a record gives an empty optional, and so does an address of the
 * other family. A file that cannot be used throws from the constructor, so the failure comes at
 * open and not at some later look-up.
 */
#include "GeoDatabase.h"

#include "Exception.h"
#include "IpAddress.h"
#include "Ipv4Address.h"
#include "TestFolder.h"
#include "TestGeoDatabase.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace pinpost::answers {
namespace {

using testsupport::TestGeoDatabasePath;
using testsupport::TestGeoFamily;

// When known is false the record is not compared and may stay empty.
struct GeoCase {
    const char* address;
    bool known;
    GeoRecord record;
};

TEST(GeoDatabase, LooksUpCityStateAndCountryCode) {
    const GeoDatabase db(TestGeoDatabasePath());
    EXPECT_EQ(db.DatabaseType(), "city ipv4");
    const GeoCase cases[] = {
        // The coordinates are single precision in the file, as in DB-IP's.
        {"198.51.100.0", true, {"Oslo", "Oslo", "NO", 59.9127F, 10.7461F}},
        {"198.51.100.255", true, {"Oslo", "Oslo", "NO", 59.9127F, 10.7461F}},
        {"203.0.113.127", true, {"Zürich", "Zurich", "CH", 47.3769F, 8.5417F}},
        {"203.0.113.128", true, {"A&B <i>x</i>", "", "XK", 42.6629F, 21.1655F}},
        {"198.51.101.0", false, {}},
        {"127.0.0.1", false, {}},
        {"10.1.2.3", false, {}},
        {"0.0.0.0", false, {}},
        {"255.255.255.255", false, {}},
    };
    for (const GeoCase& c : cases) {
        SCOPED_TRACE(c.address);
        const auto record = db.Lookup(*store::ParseIpv4(c.address));
        ASSERT_EQ(record.has_value(), c.known);
        if (record) {
            EXPECT_EQ(record->city, c.record.city);
            EXPECT_EQ(record->state, c.record.state);
            EXPECT_EQ(record->countryCode, c.record.countryCode);
            // The comparison is exact, which works because the F literals are rounded to single
            // precision too; 59.9127 without the F would be a different number.
            EXPECT_EQ(record->latitude, c.record.latitude);
            EXPECT_EQ(record->longitude, c.record.longitude);
        }
    }
}

TEST(GeoDatabase, LooksUpIpv6AddressesInTheIpv6Database) {
    const GeoDatabase db(TestGeoDatabasePath(TestGeoFamily::Ipv6));
    EXPECT_EQ(db.DatabaseType(), "city ipv6");
    // The loop below leaves the coordinates out, so the zeros in these rows claim nothing about
    // the file. The last row shows that an IPv4-mapped address is not looked up as the IPv4
    // address inside it.
    const GeoCase cases[] = {
        {"2001:db8:1::", true, {"Reykjavík", "Capital Region", "IS", 0.0, 0.0}},
        {"2001:db8:1:ffff:ffff:ffff:ffff:ffff",
         true,
         {"Reykjavík", "Capital Region", "IS", 0.0, 0.0}},
        {"2001:db8:2::9", true, {"Zürich", "Zurich", "CH", 0.0, 0.0}},
        {"2001:db8:3::", false, {}},
        {"::1", false, {}},
        {"::", false, {}},
        {"::ffff:198.51.100.7", false, {}},
    };
    for (const GeoCase& c : cases) {
        SCOPED_TRACE(c.address);
        const auto record = db.Lookup(*store::ParseIpv6(c.address));
        ASSERT_EQ(record.has_value(), c.known);
        if (record) {
            EXPECT_EQ(record->city, c.record.city);
            EXPECT_EQ(record->state, c.record.state);
            EXPECT_EQ(record->countryCode, c.record.countryCode);
        }
    }
}

TEST(GeoDatabase, AddressOfTheOtherFamilyIsUnknown) {
    // An IPv6 address in an IPv4-only database: no record, rather than a failure.
    const GeoDatabase v4(TestGeoDatabasePath());
    EXPECT_EQ(v4.Lookup(*store::ParseIpv6("2001:db8:1::1")), std::nullopt);
    // The IPv6 database holds no IPv4 networks.
    const GeoDatabase v6(TestGeoDatabasePath(TestGeoFamily::Ipv6));
    EXPECT_EQ(v6.Lookup(*store::ParseIpv4("198.51.100.7")), std::nullopt);
}

TEST(GeoDatabase, SaysWhenItWasBuilt) {
    for (const auto family : {TestGeoFamily::Ipv4, TestGeoFamily::Ipv6}) {
        const GeoDatabase db(TestGeoDatabasePath(family));
        EXPECT_EQ(db.BuildDate(), "2024-05-01");
    }
}

TEST(GeoDatabase, NotADatabaseIsRefusedAtOpen) {
    const testsupport::TestFolder folder("pinpost-not-a-db");
    const std::string path = folder.Path("city.mmdb");
    {
        std::ofstream file(path, std::ios::binary);
        file << std::string(4096, '\xAB');
    }
    // Braces are needed: GeoDatabase(path) as a statement would declare a variable named path and
    // open nothing.
    EXPECT_THROW(GeoDatabase{path}, Exception);
    std::filesystem::remove(path);
    // The same path again, now with no file behind it.
    EXPECT_THROW(GeoDatabase{path}, Exception);
}

TEST(GeoDatabase, TruncatedDatabaseIsRefusedAtOpen) {
    std::ifstream whole(TestGeoDatabasePath(), std::ios::binary);
    // istreambuf_iterator takes each byte as it is, white space included, and {} stands for the
    // end of the input.
    const std::string bytes((std::istreambuf_iterator<char>(whole)), {});
    const testsupport::TestFolder folder("pinpost-cut-db");
    const std::string path = folder.Path("city.mmdb");
    // The cuts go from a quarter of the file to all but its last 10 bytes: of 4000 bytes, 1000,
    // 2000 and 3990 would be kept.
    for (std::size_t keep : {bytes.size() / 4, bytes.size() / 2, bytes.size() - 10}) {
        {
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            file << bytes.substr(0, keep);
        }
        SCOPED_TRACE(keep);
        // The database's description sits at its end, so every cut file is refused at open
        // with a message, never read past its end.
        try {
            // A try block instead of EXPECT_THROW, because the message is looked at as well.
            const GeoDatabase db(path);
            ADD_FAILURE() << "a database cut to " << keep << " bytes was opened";
        } catch (const Exception& refusal) {
            EXPECT_FALSE(refusal.Message().empty());
        }
    }
}

} // namespace
} // namespace pinpost::answers
