/*
 * Checks how the table of ISO country codes is read from JSON and what it answers for a code with
 * or without an entry.
 */
#include "CountryNames.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace pinpost::answers {
namespace {

TEST(CountryNames, CommonNameWinsOverName) {
    const auto names = CountryNames::FromIsoCodesJson(R"({"3166-1": [
        {"alpha_2": "NO", "alpha_3": "NOR", "name": "Norway", "official_name": "Kingdom of Norway"},
        {"alpha_2": "BO", "name": "Bolivia, Plurinational State of", "common_name": "Bolivia"}
    ]})");
    EXPECT_EQ(names.NameOf("NO"), "Norway");
    EXPECT_EQ(names.NameOf("no"), "Norway");
    EXPECT_EQ(names.NameOf("BO"), "Bolivia");
}

TEST(CountryNames, UnknownCodeIsShownAsTheCode) {
    const auto names = CountryNames::FromIsoCodesJson(R"({"3166-1": []})");
    // The fallback comes in upper case even when the code was asked for in lower case.
    EXPECT_EQ(names.NameOf("xk"), "XK");
}

TEST(CountryNames, DamagedTableGivesNoNamesAndNoException) {
    // The damage ranges from text that is no JSON, through a list of the wrong type, to entries
    // whose code has three letters or whose name is a number. Such entries are dropped, hence the
    // size of 0.
    for (const char* json :
         {"", "{", "[]", R"({"3166-1": 5})", R"({"3166-1": [1, "x", {"alpha_2": 7, "name": "N"}]})",
          R"({"3166-1": [{"alpha_2": "NOR", "name": "Norway"}, {"alpha_2": "NO", "name": 3}]})"}) {
        SCOPED_TRACE(json);
        EXPECT_EQ(CountryNames::FromIsoCodesJson(json).size(), 0u);
    }
    EXPECT_EQ(CountryNames::FromIsoCodesFile("/nonexistent/iso_3166-1.json").size(), 0u);
}

TEST(CountryNames, DebianIsoCodesTable) {
    const std::string path = "/usr/share/iso-codes/json/iso_3166-1.json";
    // The table belongs to a system package, so its absence skips the test and does not fail it.
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "iso-codes is not installed";
    const auto names = CountryNames::FromIsoCodesFile(path);
    EXPECT_EQ(names.NameOf("US"), "United States");
    EXPECT_EQ(names.NameOf("NO"), "Norway");
    EXPECT_EQ(names.NameOf("TW"), "Taiwan");
    EXPECT_EQ(names.NameOf("CH"), "Switzerland");
}

} // namespace
} // namespace pinpost::answers
