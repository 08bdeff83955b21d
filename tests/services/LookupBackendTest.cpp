/*
 * Checks that the backend joins a database record with the country-name table, and that an address
 * without a record gives empty texts instead of an error.
 */
#include "LookupBackend.h"

#include "GeoDatabase.h"
#include "TestGeoDatabase.h"

#include <gtest/gtest.h>

namespace pinpost::services {
namespace {

using testsupport::TestGeoDatabasePath;

TEST(LookupBackend, LocationShowsTheCountryName) {
    auto db = std::make_shared<const GeoDatabase>(TestGeoDatabasePath());
    const LookupBackend backend(db, CountryNames({{"NO", "Norway"}, {"CH", "Switzerland"}}),
                                "/nonexistent", Resolver(std::chrono::milliseconds(100)));
    const auto oslo = backend.LocationOf("198.51.100.7");
    EXPECT_EQ(oslo.city, "Oslo");
    EXPECT_EQ(oslo.country, "Norway");
    EXPECT_EQ(oslo.state, "Oslo");
    // The record's code XK has no entry in the table above, so the code itself is shown.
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
    const LookupBackend backend(nullptr, CountryNames(), "/nonexistent",
                                Resolver(std::chrono::milliseconds(100)));
    const auto facts = backend.LocationOf("198.51.100.7");
    EXPECT_EQ(facts.city + facts.country + facts.state, "");
}

} // namespace
} // namespace pinpost::services
